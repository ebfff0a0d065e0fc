#pragma once
// The operator of the running program: real Qt dialogs.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "base/operator.h"

class QPrinter;
class QSoundEffect;
class QWidget;

namespace zalto {

class QtOperator final : public Operator {
 public:
  QtOperator();
  ~QtOperator() override;

  // Dialogs belong to the active window; this one is their parent when no
  // window of the program is active.
  void setParentWindow(QWidget* parent) { m_parent = parent; }
  // The window a dialog raised now belongs to.
  QWidget* dialogParent() const;
  // Prints to this PDF file without a dialog (tests and unattended use).
  void setPrintToPdf(const QString& path) { m_pdfPath = path; }

  // Makes the companion window of a stage prompt (owned by the box given,
  // nullptr for none): the joystick panel of the simulated instrument.
  using StagePromptCompanion = std::function<QWidget*(QWidget* box)>;
  void setStagePromptCompanion(StagePromptCompanion make) { m_stageCompanion = std::move(make); }

  int msgBox(const QString& text, int flags, const QString& title) override;
  int stagePrompt(const QString& text, int flags, const QString& title) override;
  int msgBoxAll(const QString& title, const QString& text) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                  const QString& initial) override;
  std::optional<QString> passwordBox(const QString& text, const QString& title) override;
  std::optional<QString> fileDialog(const FileDialogRequest& request) override;
  std::optional<LogFont> fontDialog(const LogFont& initial) override;
  bool printSetupDialog() override;
  PrintOutcome printDocument(const QString& html, bool selectionPreselected,
                             QString* error) override;
  void pushBusyPointer() override;
  void popBusyPointer() override;
  void resetPointer() override;
  bool playSound(const QString& path, QString* error) override;
  void setClipboardText(const QString& text) override;
  void beep() override;

 private:
  QPrinter& printer();
  int showBox(const QString& text, int flags, const QString& title,
              const StagePromptCompanion& companion);
  QPointer<QWidget> m_parent;
  QString m_pdfPath;
  StagePromptCompanion m_stageCompanion;
  std::unique_ptr<QPrinter> m_printer;
  std::unique_ptr<QSoundEffect> m_sound;
  int m_busyDepth = 0;
};

// "desc|pat|desc|pat|" -> "desc (pat);;desc (pat)" for Qt's file dialog; a
// description that already names its pattern is kept as it is.
QString qtFileFilter(const QString& systemFilter);

}  // namespace zalto
