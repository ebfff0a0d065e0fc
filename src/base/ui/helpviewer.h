#pragma once
// Help: the help file QUORVINA.HLP of the application directory is an HTML
// document; each window's help key is an anchor in it.

#include <QDialog>

class QTextBrowser;

namespace zalto {

class HelpViewer : public QDialog {
  Q_OBJECT
 public:
  explicit HelpViewer(QWidget* parent = nullptr);
  // Loads the help file and scrolls to key's section (the contents when key
  // is empty or unknown). False when the help file is missing.
  bool showTopic(const QString& helpFile, const QString& key);
  QTextBrowser* browser() const { return m_browser; }
  // Whether the loaded help has a section for key.
  bool hasTopic(const QString& key) const;

 private:
  QTextBrowser* m_browser = nullptr;
};

// The help file of the application directory.
QString helpFilePath();
// The help key of a window: its "helpKey" property, else its own name when
// that is a form name ("FormMOVE"); empty for none (the contents).
QString helpKeyOf(const QWidget* window);

}  // namespace zalto
