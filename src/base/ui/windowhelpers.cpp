#include "base/ui/windowhelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "base/failure.h"
#include "base/operator.h"
#include "base/seams.h"
#include "base/ui/windowplacement.h"

// At file scope: the registration function rcc generates is a global one.
static void registerUiResources() { Q_INIT_RESOURCE(resources); }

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

QRect MiscPlaceBesideOpener(const QRect& child, const QRect& opener, const QRect& available) {
  if (!child.intersects(opener)) return child;
  // Clamps a position into the available area as far as the size allows.
  const auto inside = [&available](QRect r) {
    r.moveLeft(std::max(available.left(), std::min(r.left(), available.right() - r.width() + 1)));
    r.moveTop(std::max(available.top(), std::min(r.top(), available.bottom() - r.height() + 1)));
    return r;
  };
  constexpr int gap = 8;
  const QSize size = child.size();
  const QRect sides[] = {
      QRect(QPoint(opener.right() + 1 + gap, opener.top()), size),
      QRect(QPoint(opener.left() - gap - size.width(), opener.top()), size),
      QRect(QPoint(opener.left(), opener.bottom() + 1 + gap), size),
      QRect(QPoint(opener.left(), opener.top() - gap - size.height()), size),
  };
  for (int i = 0; i < 4; ++i) {
    const bool horizontal = i < 2;
    const QRect& side = sides[i];
    // The side must have room along its own direction; along the other one
    // the child slides to fit.
    const bool room = horizontal
                          ? side.left() >= available.left() && side.right() <= available.right()
                          : side.top() >= available.top() && side.bottom() <= available.bottom();
    if (!room) continue;
    const QRect placed = inside(side);
    if (!placed.intersects(opener)) return placed;
  }
  // No side has room: cascaded, so the opener's title bar and left edge
  // stay in view.
  constexpr int step = 32;
  return inside(QRect(opener.topLeft() + QPoint(step, step), size));
}

namespace {

// Places its window beside its opener once, on the window's first show,
// after the centring: the window's size is known only then.
class PlaceOnShow final : public QObject {
 public:
  static constexpr const char* Name = "zaltoPlaceOnShow";
  PlaceOnShow(QObject* parent, const QWidget* opener) : QObject(parent), m_opener(opener) {
    setObjectName(QLatin1String(Name));
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      watched->removeEventFilter(this);
      auto& child = *static_cast<QWidget*>(watched);
      // A filter installed later runs first: the centring due at this show
      // is done here, before the placing, and not again.
      if (QObject* center = child.findChild<QObject*>(QLatin1String(CenterOnShow::Name),
                                                      Qt::FindDirectChildrenOnly)) {
        child.removeEventFilter(center);
        center->deleteLater();
        centerNow(child);
      }
      if (m_opener) placeNow(child, *m_opener);
      deleteLater();
    }
    return false;
  }
  static void placeNow(QWidget& child, const QWidget& opener) {
    if (!opener.isVisible() || &opener == &child) return;
    QScreen* screen = child.screen() ? child.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = child.frameGeometry();
    QSize frameExtra = frame.size() - child.size();
    if (frameExtra.isEmpty()) frameExtra = QSize(8, 32);
    if (frame.size() == child.size()) frame.setSize(child.size() + frameExtra);
    const QRect placed =
        MiscPlaceBesideOpener(frame, opener.frameGeometry(), screen->availableGeometry());
    if (placed.topLeft() != frame.topLeft()) child.move(placed.topLeft());
  }

 private:
  QPointer<const QWidget> m_opener;
};

}  // namespace

void MiscPlaceChild(QWidget& child, const QWidget* opener) {
  if (!opener) opener = QApplication::activeWindow();
  if (!opener) return;
  opener = opener->window();
  if (child.isVisible()) {
    PlaceOnShow::placeNow(child, *opener);
    return;
  }
  if (QObject* old =
          child.findChild<QObject*>(QLatin1String(PlaceOnShow::Name), Qt::FindDirectChildrenOnly))
    old->deleteLater();
  child.installEventFilter(new PlaceOnShow(&child, opener));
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
  // The icon lives in the UI library's resources; a static library's
  // resources are linked only when something names them.
  static const bool registered = (registerUiResources(), true);
  (void)registered;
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
