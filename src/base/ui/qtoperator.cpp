/*
 * Implements the program's Operator with real Qt dialogs, message boxes, printing, sound, the
 * clipboard and the wait cursor. Every dialog gets its parent from dialogParent, so it stacks over
 * whichever window is active. msgBox and stagePrompt share showBox, which maps the flag bits to an
 * icon and a button set, then maps the clicked button back to an answer code. The printer is made
 * once and kept, so page settings chosen in printSetupDialog carry into printDocument. A PDF path
 * set beforehand takes the place of both dialogs.
 */
#include "base/ui/qtoperator.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSoundEffect>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include "base/ui/msgboxall.h"
#include "base/ui/passworddialog.h"

namespace zalto {

QtOperator::QtOperator() = default;
QtOperator::~QtOperator() = default;

// Pairs the parts two by two and drops a trailing odd part. "Data (*.DAT)|*.DAT|" gives
// description "Data" and patterns "*.DAT *.dat", hence "Data (*.DAT *.dat)"; two pairs are joined
// by ";;".
QString qtFileFilter(const QString& systemFilter) {
  const QStringList parts = systemFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const qsizetype open = description.indexOf(QLatin1Char('('));
    // Everything from the first parenthesis on is dropped, and the list is rebuilt from the
    // pattern part.
    if (open >= 0) description = description.left(open).trimmed();
    // Linux names are case-sensitive: "*.DAT" also offers "*.dat".
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      patterns << pattern;
      if (pattern.toLower() != pattern) patterns << pattern.toLower();
    }
    filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
  }
  return filters.join(QStringLiteral(";;"));
}

QWidget* QtOperator::dialogParent() const {
  // The window that raised the question is the active one (a modal dialog
  // when one is up); the box then stacks over it instead of bringing the
  // main window to the front.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  // m_parent is a QPointer, so a deleted parent yields nullptr and the dialog becomes top-level.
  return m_parent;
}

int QtOperator::msgBox(const QString& text, int flags, const QString& title) {
  return showBox(text, flags, title, {});
}

int QtOperator::stagePrompt(const QString& text, int flags, const QString& title) {
  return showBox(text, flags, title, m_stageCompanion);
}

int QtOperator::showBox(const QString& text, int flags, const QString& title,
                        const StagePromptCompanion& companion) {
  QMessageBox box(dialogParent());
  box.setWindowTitle(title);
  box.setText(text);
  // Only the icon bits choose the icon; an unknown value shows none.
  switch (flags & Mb::IconMask) {
    case Mb::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
    case Mb::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case Mb::Exclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case Mb::Information:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  struct Button {
    QMessageBox::StandardButton button;
    int answer;
  };
  std::vector<Button> buttons;
  switch (flags & Mb::ButtonMask) {
    case Mb::OkCancel:
      buttons = {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
      break;
    case Mb::YesNoCancel:
      buttons = {{QMessageBox::Yes, Answer::Yes},
                 {QMessageBox::No, Answer::No},
                 {QMessageBox::Cancel, Answer::Cancel}};
      break;
    case Mb::YesNo:
      buttons = {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
      break;
    default:
      buttons = {{QMessageBox::Ok, Answer::Ok}};
      break;
  }
  for (const Button& b : buttons) box.addButton(b.button);
  // DefaultButton2 picks the second button only when there is one, so with a plain OK the default
  // stays OK.
  const std::size_t defaultIndex = (flags & Mb::DefaultButton2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[defaultIndex].button);
  // The last button answers Escape: Cancel for OkCancel and YesNoCancel, No for YesNo, and OK when
  // it stands alone.
  box.setEscapeButton(buttons.back().button);
  // A window of the box itself stays usable while the box is modal; it
  // stands beside the box once the box is up.
  if (QWidget* extra = companion ? companion(&box) : nullptr) {
    // A zero-delay timer fires once exec's event loop is running and the box has its geometry.
    // With extra as the context, the call is dropped if extra is deleted first.
    QTimer::singleShot(0, extra, [extra, &box] {
      const QRect frame = box.frameGeometry();
      extra->adjustSize();
      extra->move(frame.right() + 8, frame.top());
      extra->show();
      extra->raise();  // over the windows the box stands over
    });
  }
  const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Button& b : buttons)
    if (b.button == clicked) return b.answer;
  // A result that matches no button counts as Cancel, or as OK when OK stands alone.
  return buttons.size() > 1 ? Answer::Cancel : Answer::Ok;
}

int QtOperator::msgBoxAll(const QString& title, const QString& text) {
  MsgBoxAll box(title, text, dialogParent());
  return box.ask();
}

std::optional<QString> QtOperator::inputBox(const QString& prompt, const QString& title,
                                            const QString& initial) {
  bool ok = false;
  const QString value =
      QInputDialog::getText(dialogParent(), title, prompt, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> QtOperator::passwordBox(const QString& text, const QString& title) {
  return askPassword(text, title, dialogParent());
}

std::optional<QString> QtOperator::fileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(dialogParent(), request.title, request.initialDirectory,
                     qtFileFilter(request.filter));
  const bool save = request.kind == FileDialogRequest::Kind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  dialog.setDefaultSuffix(request.defaultExtension);
  // A proposed name holding "*" is a pattern, not a file name, so nothing is preselected.
  if (!request.proposedName.isEmpty() && !request.proposedName.contains(QLatin1Char('*')))
    dialog.selectFile(request.proposedName);
  // Cancel or an empty selection gives nullopt. ExistingFile and AnyFile allow one file only, so
  // the first is the answer.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

std::optional<LogFont> QtOperator::fontDialog(const LogFont& initial) {
  QFont font(initial.name, initial.size);
  font.setBold(initial.bold);
  font.setItalic(initial.italic);
  font.setUnderline(initial.underline);
  font.setStrikeOut(initial.strikethrough);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, dialogParent());
  if (!ok) return std::nullopt;
  // pointSize is -1 for a font sized in pixels, so the initial size is kept in that case.
  return LogFont{chosen.family(),    chosen.pointSize() > 0 ? chosen.pointSize() : initial.size,
                 chosen.bold(),      chosen.italic(),
                 chosen.underline(), chosen.strikeOut()};
}

QPrinter& QtOperator::printer() {
  if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *m_printer;
}

bool QtOperator::printSetupDialog() {
  // With a PDF path set, no setup dialog is shown and the setup counts as accepted.
  if (!m_pdfPath.isEmpty()) return true;
  QPageSetupDialog dialog(&printer(), dialogParent());
  return dialog.exec() == QDialog::Accepted;
}

PrintOutcome QtOperator::printDocument(const QString& html, bool selectionPreselected,
                                       QString* error) {
  QPrinter& p = printer();
  if (!m_pdfPath.isEmpty()) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(m_pdfPath);
  } else {
    QPrintDialog dialog(&p, dialogParent());
    // Page ranges are not offered. A selection range is, and it is preselected when the caller
    // asks.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    if (selectionPreselected) dialog.setPrintRange(QAbstractPrintDialog::Selection);
    if (dialog.exec() != QDialog::Accepted) return PrintOutcome::Cancelled;
  }
  QTextDocument document;
  document.setHtml(html);
  document.print(&p);
  // Only a printer in the Error state counts as failure. error is written only when the caller
  // passed one.
  if (p.printerState() == QPrinter::Error) {
    if (error) *error = QStringLiteral("The printer reported an error");
    return PrintOutcome::Failed;
  }
  return PrintOutcome::Printed;
}

void QtOperator::pushBusyPointer() {
  // Each push stacks one override cursor, and m_busyDepth counts them so that pops match pushes.
  ++m_busyDepth;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtOperator::popBusyPointer() {
  // A pop with nothing pushed here does nothing, so it never removes an override cursor set
  // elsewhere.
  if (m_busyDepth <= 0) return;
  --m_busyDepth;
  QApplication::restoreOverrideCursor();
}

void QtOperator::resetPointer() {
  while (m_busyDepth > 0) popBusyPointer();
}

bool QtOperator::playSound(const QString& path, QString* error) {
  if (!QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("File not found");
    return false;
  }
  // One effect at a time; a new sound replaces the one playing. Where there
  // is no audio device the effect stays silent.
  m_sound = std::make_unique<QSoundEffect>();
  m_sound->setSource(QUrl::fromLocalFile(path));
  if (m_sound->status() == QSoundEffect::Error) {
    if (error) *error = QStringLiteral("Unsupported sound file");
    return false;
  }
  // play starts the sound and returns at once. The effect stays in m_sound so it lives on while
  // playing.
  m_sound->play();
  return true;
}

void QtOperator::beep() { QApplication::beep(); }

void QtOperator::setClipboardText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Clearing first drops any other formats the clipboard held before the text is set.
  clipboard->clear();
  clipboard->setText(text);
}

}  // namespace zalto
