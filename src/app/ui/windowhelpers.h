#pragma once
// Window helpers shared by every window.

class QWidget;

namespace zalto {

// Places the window in the middle of its screen (best effort where the
// window system decides placement itself).
void MiscCenterForm(QWidget& window);
// Keeps the window above the others, or releases it, without moving,
// resizing or activating it.
void MiscAlwaysOnTop(bool onTop, QWidget& window);
// The program's own icon.
void MiscLoadIcon(QWidget& window);
// Selects the whole text when the widget is a text box.
void MiscSelectText(QWidget* control);

}  // namespace zalto
