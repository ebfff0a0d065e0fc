#pragma once
// The Yes/No/Yes To All/Cancel box (FormMSGBOXALL): modal, no control box,
// the text centred beside an icon, four buttons in a fixed order.

#include <QDialog>

namespace zalto {

class MsgBoxAll : public QDialog {
  Q_OBJECT
 public:
  MsgBoxAll(const QString& title, const QString& text, QWidget* parent = nullptr);
  // Shows the box modally; 6 (Yes), 7 (No), 2 (Cancel) or 8 (Yes To All).
  int ask();
  int answer() const { return m_answer; }

 private:
  int m_answer = 2;
};

}  // namespace zalto
