/*
 * Builds the four-button question box and returns the button that ended it. Each button stores its
 * answer in m_answer before accepting, and ask centres the box, runs it modally and reads that
 * value back.
 */
#include "base/ui/msgboxall.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "base/operator.h"
#include "base/ui/windowhelpers.h"

namespace zalto {

MsgBoxAll::MsgBoxAll(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormMSGBOXALL"));
  setProperty("helpKey", QStringLiteral("FormMSGBOXALL"));
  setWindowTitle(title);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("ImageIcon"));
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("LabelText"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(label, 1);

  auto* buttons = new QHBoxLayout;
  const struct {
    const char* name;
    const char* caption;
    int answer;
  } buttonPlans[] = {{"CommandYes", "Yes", Answer::Yes},
                     {"CommandNo", "No", Answer::No},
                     {"CommandCancel", "Cancel", Answer::Cancel},
                     {"CommandYesToAll", "Yes To All", Answer::YesToAll}};
  // The box can delete data: No is made first, so it is first in the tab
  // order and takes the first focus, and it is the default for Enter.
  QPushButton* made[4] = {};
  // Made in the order No, Yes, Cancel, Yes To All but stored by plan index, so the row still shows
  // Yes, No, Cancel, Yes To All.
  for (const int i : {1, 0, 2, 3}) {
    const auto& s = buttonPlans[i];
    auto* b = new QPushButton(QString::fromLatin1(s.caption), this);
    b->setObjectName(QString::fromLatin1(s.name));
    // Without auto-default, moving the focus to another button does not take the Enter key away
    // from No.
    b->setAutoDefault(false);
    b->setDefault(s.answer == Answer::No);
    const int answer = s.answer;
    connect(b, &QPushButton::clicked, this, [this, answer] {
      m_answer = answer;
      accept();
    });
    made[i] = b;
  }
  for (QPushButton* b : made) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

int MsgBoxAll::ask() {
  MiscCenterForm(*this);
  exec();
  // Closing the box without a button (Escape rejects a QDialog) leaves m_answer at its start value
  // of 2, Cancel.
  return m_answer;
}

}  // namespace zalto
