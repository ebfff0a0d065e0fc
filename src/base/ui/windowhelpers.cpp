#include "base/ui/windowhelpers.h"

#include <QBuffer>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "base/failure.h"
#include "base/operator.h"
#include "base/seams.h"

namespace zalto {

namespace {

void centerNow(QWidget& window) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  // The frame is known once the window system has decorated the window;
  // until then, room for a title bar and borders is kept.
  QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
  if (frameExtra.isEmpty()) frameExtra = QSize(8, 32);
  const QSize room = available.size() - frameExtra;
  if (window.width() > room.width() || window.height() > room.height())
    window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
  QRect frame = window.frameGeometry();
  if (frame.size() == window.size()) frame.setSize(window.size() + frameExtra);
  frame.moveCenter(available.center());
  window.move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
}

// Centres its window once, on the window's first show: by then the window
// has the size its layout and contents give it.
class CenterOnShow final : public QObject {
 public:
  // Found again by name: the class has no meta-object of its own, so a
  // typed child search would take any child for one.
  static constexpr const char* Name = "zaltoCenterOnShow";
  explicit CenterOnShow(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(Name)); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      watched->removeEventFilter(this);
      centerNow(*static_cast<QWidget*>(watched));
      deleteLater();
    }
    return false;
  }
};

}  // namespace

void MiscCenterForm(QWidget& window) {
  if (window.isVisible()) {
    centerNow(window);
    return;
  }
  // A window not shown yet has no size of its own: settle one now for
  // callers that read the geometry (keeping Qt free to size the window again
  // when it is shown) and centre it again once it is shown.
  const bool sized = window.testAttribute(Qt::WA_Resized);
  if (!sized) window.adjustSize();
  centerNow(window);
  window.setAttribute(Qt::WA_Resized, sized);
  if (!window.findChild<QObject*>(QLatin1String(CenterOnShow::Name), Qt::FindDirectChildrenOnly))
    window.installEventFilter(new CenterOnShow(&window));
}

void MiscAlwaysOnTop(bool onTop, QWidget& window) {
  const QRect geometry = window.geometry();
  const bool visible = window.isVisible();
  // Changing the flag re-creates the native window; show it again without
  // taking the focus and where it was.
  window.setAttribute(Qt::WA_ShowWithoutActivating, true);
  window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  window.setGeometry(geometry);
  if (visible) window.show();
  window.setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void MiscLoadIcon(QWidget& window) {
  window.setWindowIcon(QIcon(QStringLiteral(":/zalto/zalto.svg")));
}

OkCancelRow makeOkCancelRow(QDialog& dialog) {
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("CommandOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("CommandCancel"));
  cancel->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return {ok, cancel, row};
}

void MiscSelectText(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

bool printPictureOrFail(const QImage& picture, QSize shown, const QString& failText,
                        const QString& title) {
  QString html;
  {
    BusyPointer busy(theOperator());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return failError(failText, title);
    // The print document takes the picture inline.
    html = QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">")
               .arg(QString::fromLatin1(png.toBase64()))
               .arg(shown.width() * 4 / 5)
               .arg(shown.height() * 4 / 5);
  }
  return printDocumentOrFail(html, false, title);
}

}  // namespace zalto
