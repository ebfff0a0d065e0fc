#pragma once
// Where a child window opens: beside the window that opened it, never over
// it, and whole on the screen.

#include <QRect>

class QWidget;

namespace zalto {

// Where a child window's frame goes so that it does not cover its opener:
// where it is when it covers none of the opener; else beside the opener
// (right, left, below, above: the first side with room on the screen's
// available area); else cascaded from the opener's top-left corner. The
// result always lies inside the available area when the child fits in it.
QRect MiscPlaceBesideOpener(const QRect& child, const QRect& opener, const QRect& available);
// Moves a child window as MiscPlaceBesideOpener says, once it is shown (and
// at once when it is visible already). The opener is the window that opened
// it: the active window at the call, unless given.
void MiscPlaceChild(QWidget& child, const QWidget* opener = nullptr);

}  // namespace zalto
