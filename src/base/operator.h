#pragma once
// The operator seam: everything the engines ask of the person at the
// workstation goes through this interface. The Qt implementation shows real
// dialogs; the test implementation records every box and answers from a script.

#include <QString>
#include <QStringList>
#include <optional>

namespace zalto {

// Message-box flag values, as the whole system uses them.
namespace Mb {
inline constexpr int OkOnly = 0;
inline constexpr int OkCancel = 1;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;
inline constexpr int ButtonMask = 0x0f;
inline constexpr int IconMask = 0xf0;
}  // namespace Mb

// Answers of a message box.
namespace Answer {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
inline constexpr int YesToAll = 8;
}  // namespace Answer

// A file dialog as the file-name front ends describe it. The filter is in the
// "description|pattern|description|pattern|" form the rest of the system uses.
struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  QString title;
  QString filter;
  QString initialDirectory;
  QString proposedName;
  QString defaultExtension;  // without the dot
  bool overwritePrompt = false;
};

// A log font as the log box uses it; kept free of the GUI library.
struct LogFont {
  QString name;
  int size = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  friend bool operator==(const LogFont&, const LogFont&) = default;
};

// What the print dialog decided.
enum class PrintOutcome { Printed, Cancelled, Failed };

class Operator {
 public:
  virtual ~Operator() = default;

  // A standard message box; returns the answer (Answer::...).
  virtual int msgBox(const QString& text, int flags, const QString& title) = 0;
  // A message box asking the operator to centre the stage (on a mark, say):
  // the box of msgBox, with the program's stand-in for the instrument's
  // joystick within reach while it is up where the window system has one.
  virtual int stagePrompt(const QString& text, int flags, const QString& title) {
    return msgBox(text, flags, title);
  }
  // The four-button Yes/No/Cancel/Yes To All box; returns 6, 7, 2 or 8.
  virtual int msgBoxAll(const QString& title, const QString& text) = 0;
  // An input box; nullopt when cancelled.
  virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                          const QString& initial) = 0;
  // A password box: text above a box that shows "*" for each character;
  // nullopt when cancelled. What is typed is never recorded anywhere.
  virtual std::optional<QString> passwordBox(const QString& text, const QString& title) = 0;
  // A file dialog; nullopt when cancelled.
  virtual std::optional<QString> fileDialog(const FileDialogRequest& request) = 0;
  // The font dialog pre-set with initial; nullopt when cancelled.
  virtual std::optional<LogFont> fontDialog(const LogFont& initial) = 0;
  // The printer set-up dialog; false when cancelled.
  virtual bool printSetupDialog() = 0;
  // The print dialog followed by printing html; the selection range is
  // pre-selected when selectionPreselected. On Failed, error holds the reason.
  virtual PrintOutcome printDocument(const QString& html, bool selectionPreselected,
                                     QString* error) = 0;
  // Busy pointer: calls nest, each push matched by a pop.
  virtual void pushBusyPointer() = 0;
  virtual void popBusyPointer() = 0;
  // Resets the pointer to its normal shape whatever the nesting.
  virtual void resetPointer() = 0;
  // Plays a sound file asynchronously; false when playing cannot start.
  virtual bool playSound(const QString& path, QString* error) = 0;
  // Empties the clipboard and puts text on it.
  virtual void setClipboardText(const QString& text) = 0;
  // The system's warning sound.
  virtual void beep() = 0;
};

// Shows the busy pointer for the life of the object.
class BusyPointer {
 public:
  explicit BusyPointer(Operator& op) : m_op(op) { m_op.pushBusyPointer(); }
  ~BusyPointer() {
    if (m_active) m_op.popBusyPointer();
  }
  void release() {
    if (m_active) m_op.popBusyPointer();
    m_active = false;
  }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  Operator& m_op;
  bool m_active = true;
};

}  // namespace zalto
