// Where windows open: centred once they have their size, and whole on the
// screen.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "base/ui/windowhelpers.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

TEST(CenterForm, AWindowCentredBeforeItsContentsOpensCentredWithThem) {
  // As a window's constructor does: centred first, filled afterwards.
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("Filled"));
  MiscCenterForm(dialog);
  auto* content = new QLabel(QStringLiteral("contents"), &dialog);
  content->setMinimumSize(900, 560);
  (new QVBoxLayout(&dialog))->addWidget(content);
  dialog.show();
  EXPECT_GE(dialog.width(), 900);
  expectCentredAndWhole(dialog);
}

TEST(CenterForm, AWindowLargerThanTheScreenIsCutToFit) {
  QWidget window;
  window.setObjectName(QStringLiteral("Large"));
  window.resize(1600, 1000);
  MiscCenterForm(window);
  window.show();
  expectCentredAndWhole(window);
}

TEST(CenterForm, AShownWindowIsCentredAtOnce) {
  QWidget window;
  window.setObjectName(QStringLiteral("Shown"));
  window.resize(300, 200);
  window.move(0, 0);
  window.show();
  MiscCenterForm(window);
  expectCentredAndWhole(window);
}

}  // namespace
}  // namespace zalto::test
