/*
 * Shows the application's HTML help file in a browser window and scrolls it to a window's section.
 * A window's key comes from helpKeyOf. Each call to showTopic loads the file again and picks the
 * anchor, and hasTopic checks the loaded document for that anchor.
 */
#include "base/ui/helpviewer.h"

#include <QFile>
#include <QScreen>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "base/appdir.h"
#include "base/ui/windowhelpers.h"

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
  // Sized before centring, so MiscCenterForm works with the final size.
  resize(720, 560);
  MiscCenterForm(*this);
}

bool HelpViewer::showTopic(const QString& helpFile, const QString& key) {
  QFile file(helpFile);
  if (!file.open(QIODevice::ReadOnly)) return false;
  m_browser->setHtml(QString::fromUtf8(file.readAll()));
  // Room below the end of the file: a topic near the end, shorter than the
  // window, then scrolls to the top like any other instead of leaving the
  // end of the topic before it in view.
  QTextFrame* root = m_browser->document()->rootFrame();
  QTextFrameFormat format = root->frameFormat();
  const QScreen* shown = screen();
  // The margin is the larger of the window height and the screen's usable height, or the window
  // height alone when the window has no screen yet.
  format.setBottomMargin(std::max(height(), shown ? shown->availableGeometry().height() : 0));
  root->setFrameFormat(format);
  const QString anchor = hasTopic(key) ? key : QStringLiteral("contents");
  m_browser->scrollToAnchor(anchor);
  // Records the anchor actually used, which is "contents" for an unknown key.
  setProperty("topic", anchor);
  return true;
}

bool HelpViewer::hasTopic(const QString& key) const {
  if (key.isEmpty()) return false;
  const QTextDocument* document = m_browser->document();
  // Walks every text fragment of every block, so the cost grows with the document. An anchor name
  // must match key exactly.
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().anchorNames().contains(key)) return true;
    }
  }
  return false;
}

QString helpKeyOf(const QWidget* window) {
  if (!window) return {};
  const QString key = window->property("helpKey").toString();
  if (!key.isEmpty()) return key;
  const QString name = window->objectName();
  return name.startsWith(QLatin1String("Form")) ? name : QString();
}

}  // namespace zalto
