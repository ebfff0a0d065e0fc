#include "base/ui/windowhelpers.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace zalto {

void MiscCenterForm(QWidget& window) {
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
  if (visible) window.show();
  window.setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void MiscLoadIcon(QWidget& window) {
  window.setWindowIcon(QIcon(QStringLiteral(":/zalto/zalto.svg")));
}

OkCancelRow makeOkCancelRow(QDialog& dialog) {
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("CommandOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("CommandCancel"));
  cancel->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return {ok, cancel, row};
}

void MiscSelectText(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

}  // namespace zalto
