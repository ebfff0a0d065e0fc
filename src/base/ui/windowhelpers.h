#pragma once
// Window helpers shared by every window.

#include <QSize>

class QDialog;
class QHBoxLayout;
class QImage;
class QPushButton;
class QString;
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

// The "OK" (default, CommandOK) and "Cancel" (CommandCancel, rejects) buttons of
// a dialog, right-aligned in a row; the caller connects OK.
struct OkCancelRow {
  QPushButton* ok;
  QPushButton* cancel;
  QHBoxLayout* row;
};
OkCancelRow makeOkCancelRow(QDialog& dialog);

// Prints a picture (a plot, a window's image) through the print dialog, laid
// out at four fifths of shown (its size on screen) so it fits a page. False
// without a box when the operator cancelled; the error box titled title, then
// false, when the picture could not be made (failText) or printing failed.
[[nodiscard]] bool printPictureOrFail(const QImage& picture, QSize shown, const QString& failText,
                                      const QString& title);

}  // namespace zalto
