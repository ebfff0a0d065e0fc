/*
 * Answers boxes for runs with no one to click: each box is counted and, when a stream was given,
 * printed as "title: text".
 */
#include "base/consoleoperator.h"

namespace zalto {

int ConsoleOperator::msgBox(const QString& text, int flags, const QString& title) {
  ++m_boxes;
  if (m_out) std::fprintf(m_out, "%s: %s\n", qPrintable(title), qPrintable(text));
  // Nobody is there to answer: take the default button.
  const bool second = (flags & Mb::DefaultButton2) != 0;
  // DefaultButton2 picks the second button: Cancel for OkCancel, No for YesNo and YesNoCancel.
  // Otherwise Ok or Yes.
  switch (flags & Mb::ButtonMask) {
    case Mb::OkCancel:
      return second ? Answer::Cancel : Answer::Ok;
    case Mb::YesNoCancel:
    case Mb::YesNo:
      return second ? Answer::No : Answer::Yes;
    default:
      return Answer::Ok;
  }
}

int ConsoleOperator::msgBoxAll(const QString& title, const QString& text) {
  ++m_boxes;
  if (m_out) std::fprintf(m_out, "%s: %s\n", qPrintable(title), qPrintable(text));
  // Every all-boxes prompt is answered Cancel.
  return Answer::Cancel;
}

}  // namespace zalto
