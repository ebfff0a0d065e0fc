#pragma once
// The joystick stand-in's controls (motion/joystick.h): the small joystick
// panel, and Ctrl+arrow keys anywhere in the program.

#include <QObject>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace zalto {

// Four arrows that push the stage by one step, and the step box.
class JoystickPanel : public QWidget {
  Q_OBJECT
 public:
  explicit JoystickPanel(QWidget* parent = nullptr);
  // The step box loses the focus while the panel's children are destroyed:
  // its signal must not reach a panel that is no longer one.
  ~JoystickPanel() override;

 private:
  void readStep();
  QLineEdit* m_step = nullptr;
};

// Watches every key of the program: Ctrl+Left, Right, Up and Down push the
// stage while the stand-in is available (and are then used up); otherwise
// the keys go on to their window.
class JoystickKeys final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A joystick panel for a question that asks to centre the stage, owned by
// that question's box; nullptr when the stand-in is not available.
QWidget* makeJoystickCompanion(QWidget* box);

}  // namespace zalto
