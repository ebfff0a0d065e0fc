// The "Password Required" dialog, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "base/ui/passworddialog.h"
#include "config/datafiles.h"

namespace zalto::test {
namespace {

// The dialog runs modally inside askPassword, so the checks are queued to run from its event loop;
// the lambda fills echo and text, which are checked only after askPassword returns.
TEST(PasswordDialog, MasksTheInputAndReturnsItOnOk) {
  QString echo;
  QString text;
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    auto* box = w->findChild<QLineEdit*>("TextPassword");
    echo = box->echoMode() == QLineEdit::Password ? "masked" : "plain";
    text = w->findChild<QLabel*>("LabelText")->text();
    // The typed text has a space inside it, and the expected return value keeps that space, so the
    // text comes back exactly as typed.
    QTest::keyClicks(box, "pa ss");
    w->findChild<QPushButton*>("CommandOK")->click();
  });
  EXPECT_EQ(askPassword(PasswordRequiredText, "Password Required"),
            std::optional<QString>("pa ss"));
  EXPECT_EQ(echo, "masked");
  EXPECT_EQ(text, PasswordRequiredText);
}

TEST(PasswordDialog, CancelGivesNothing) {
  // The checks are queued to run once the modal dialog's event loop starts.
  QTimer::singleShot(0, [] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->findChild<QLineEdit*>("TextPassword"), "typed");
    // Text is typed before Cancel, so the empty result shows that Cancel discards typed input
    // rather than the box simply being empty.
    w->findChild<QPushButton*>("CommandCancel")->click();
  });
  EXPECT_EQ(askPassword(PasswordRequiredText, "Password Required"), std::nullopt);
}

}  // namespace
}  // namespace zalto::test
