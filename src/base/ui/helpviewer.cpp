#include "base/ui/helpviewer.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "base/appdir.h"

namespace zalto {

QString helpFilePath() {
  return shellState().ApplicationDirectory + QStringLiteral("QUORVINA.HLP");
}

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpViewer"));
  setWindowTitle(QStringLiteral("ZALTO Help"));
  m_browser = new QTextBrowser(this);
  m_browser->setObjectName(QStringLiteral("HelpBrowser"));
  m_browser->setOpenExternalLinks(false);
  (new QVBoxLayout(this))->addWidget(m_browser);
  resize(720, 560);
}

bool HelpViewer::showTopic(const QString& helpFile, const QString& key) {
  QFile file(helpFile);
  if (!file.open(QIODevice::ReadOnly)) return false;
  m_browser->setHtml(QString::fromUtf8(file.readAll()));
  const QString anchor = key.isEmpty() ? QStringLiteral("contents") : key;
  m_browser->scrollToAnchor(anchor);
  setProperty("topic", anchor);
  return true;
}

}  // namespace zalto
