/*
 * Small helpers that any window applies to itself: centring on its screen, switching stay-on-top,
 * setting the program icon, and selecting a line edit's text.
 */
#include "app/ui/windowhelpers.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace zalto {

void MiscCenterForm(QWidget& window) {
  // A window not yet shown can have no screen, so the primary screen is used; with neither, the
  // window is left where it is.
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  QRect frame = window.frameGeometry();
  frame.moveCenter(available.center());
  window.move(frame.topLeft());
}

void MiscAlwaysOnTop(bool onTop, QWidget& window) {
  const QRect geometry = window.geometry();
  const bool visible = window.isVisible();
  // Changing the flag re-creates the native window; show it again without
  // taking the focus and where it was.
  window.setAttribute(Qt::WA_ShowWithoutActivating, true);
  window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  window.setGeometry(geometry);
  // setWindowFlag hides a visible window, so only a window that was visible is shown again.
  if (visible) window.show();
  window.setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void MiscLoadIcon(QWidget& window) { window.setWindowIcon(QIcon(QStringLiteral(":/zalto/zalto.svg"))); }

void MiscSelectText(QWidget* control) {
  // Any other widget, or null, is left untouched.
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

}  // namespace zalto
