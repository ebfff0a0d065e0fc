/*
 * Builds the small joystick panel (four arrow buttons around a step box) and the Ctrl+arrow key
 * filter. Both turn a direction into a unit push through JoystickPush: dx is -1 or 1 for left and
 * right, dy is 1 or -1 for up and down. The step is kept in joystickStep(), which the box reads
 * and writes. A button push re-reads the box first, so a typed step counts even if the box never
 * lost the focus. makeJoystickCompanion builds a panel only while joystickAvailable() holds.
 */
#include "motion/ui/joystickpanel.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/numberforms.h"
#include "motion/joystick.h"

namespace zalto {

namespace {

// Auto-repeat makes a held button emit clicked again and again, one push each. NoFocus keeps a
// click from taking the focus away from the step box or the window it sits beside.
QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setArrowType(arrow);
  b->setAutoRepeat(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

JoystickPanel::JoystickPanel(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("FormJOYSTICK"));
  setProperty("helpKey", QStringLiteral("JOYSTICK"));
  setWindowTitle(QStringLiteral("Joystick"));

  auto* grid = new QGridLayout;
  auto* up = arrowButton(this, Qt::UpArrow, "JoystickUp");
  auto* left = arrowButton(this, Qt::LeftArrow, "JoystickLeft");
  auto* right = arrowButton(this, Qt::RightArrow, "JoystickRight");
  auto* down = arrowButton(this, Qt::DownArrow, "JoystickDown");
  grid->addWidget(up, 0, 1);
  grid->addWidget(left, 1, 0);
  grid->addWidget(right, 1, 2);
  grid->addWidget(down, 2, 1);
  // Stores what the box shows before pushing, so typing 5 and clicking Up at once uses 5 rather
  // than the step stored before.
  const auto pushBy = [this](int dx, int dy) {
    readStep();
    (void)JoystickPush(dx, dy);
  };
  connect(up, &QToolButton::clicked, this, [pushBy] { pushBy(0, 1); });
  connect(down, &QToolButton::clicked, this, [pushBy] { pushBy(0, -1); });
  connect(left, &QToolButton::clicked, this, [pushBy] { pushBy(-1, 0); });
  connect(right, &QToolButton::clicked, this, [pushBy] { pushBy(1, 0); });

  m_step = new QLineEdit(this);
  m_step->setObjectName(QStringLiteral("TextJoystickStep"));
  // A stored step of zero or less means none has been set, so the default is shown instead.
  const float step = joystickStep() > 0.0f ? joystickStep() : joystickDefaultStep();
  m_step->setText(MiscAutoFormat(step).trimmed());
  connect(m_step, &QLineEdit::editingFinished, this, &JoystickPanel::readStep);

  auto* stepRow = new QHBoxLayout;
  stepRow->addWidget(new QLabel(QStringLiteral("Step"), this));
  stepRow->addWidget(m_step);
  auto* hint = new QLabel(QStringLiteral("Ctrl+arrow keys move the stage too"), this);
  hint->setObjectName(QStringLiteral("LabelJoystickHint"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(stepRow);
  layout->addWidget(hint);
}

JoystickPanel::~JoystickPanel() {
  if (m_step) m_step->disconnect(this);
}

void JoystickPanel::readStep() {
  // Only a positive number replaces the stored step. Text that is not a number, or zero or a
  // negative value (say -2), is overwritten with the stored step (or the default) and nothing is
  // stored.
  const std::optional<float> step = typedNumber(m_step->text());
  if (step && *step > 0.0f) {
    joystickStep() = *step;
  } else {
    const float shown = joystickStep() > 0.0f ? joystickStep() : joystickDefaultStep();
    m_step->setText(MiscAutoFormat(shown).trimmed());
  }
}

bool JoystickKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // The keypad flag is dropped so the keypad's arrow keys count too; any other modifier besides
  // Ctrl, such as Ctrl+Shift, lets the key pass.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::ControlModifier) return QObject::eventFilter(watched, event);
  int dx = 0;
  int dy = 0;
  switch (key->key()) {
    case Qt::Key_Left:
      dx = -1;
      break;
    case Qt::Key_Right:
      dx = 1;
      break;
    case Qt::Key_Up:
      dy = 1;
      break;
    case Qt::Key_Down:
      dy = -1;
      break;
    default:
      return QObject::eventFilter(watched, event);
  }
  if (!joystickAvailable()) return QObject::eventFilter(watched, event);
  // One push per key press, however many widgets the event passes through.
  (void)JoystickPush(dx, dy);
  return true;
}

QWidget* makeJoystickCompanion(QWidget* box) {
  if (!joystickAvailable()) return nullptr;
  return new JoystickPanel(box);
}

}  // namespace zalto
