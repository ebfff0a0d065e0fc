// Acquiring and displaying a 1,024 x 1,024 simulated image (the interface
// started, the picture read from demo1.bmp, turned into the displayed
// QImage and drawn at the window's size, the interface stopped and the cup
// inserted, its settling wait in virtual time), beside a bare QImage load of
// the same bitmap in the same run.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "appdir/appdirkit.h"
#include "base/appdir.h"
#include "base/consoleoperator.h"
#include "base/seams.h"
#include "benchstage.h"
#include "benchworld.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "digitize/digitizeimage.h"
#include "digitize/ui/imagewindow.h"
#include "drivers/demo/demoimage.h"
#include "instrument/image.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace {

using namespace zalto;

constexpr int kSize = 1024;

// The window's side of an acquisition: the picture drawn at its size.
class DrawingView final : public DigitizeImageView {
 public:
  void setStatus(const QString&) override {}
  QSizeF displaySize() const override { return QSizeF(m_screen.size()); }
  void showPicture() override {
    const ImageState& s = imageState();
    const QImage picture = imageFromPixelArray(s.Width, s.Height, s.Pixels);
    QPainter p(&m_screen);
    p.drawImage(m_screen.rect(), picture);
  }
  void setEnables() override {}
  void redrawMarkers() override {}
  QImage m_screen{512, 512, QImage::Format_RGB32};
};

struct ImageBench {
  ImageBench() {
    QFile file(path());
    ok = file.open(QIODevice::WriteOnly) && file.write(kitBitmapBytes(kSize)) > 0;
  }
  // Each run starts from fresh state: the simulated instrument and its image
  // interface are opened again; false when either did not open.
  bool setUp() {
    seams().op = &op;
    bench::useBenchStage(dir.path());
    shellState().ApplicationDirectory = dir.path() + QLatin1Char('/');
    Settings& s = settings();
    s.ImageInterfacePresent = true;
    s.ImageInterfaceType = 0;
    installImageDriver(0, &demoImage());
    imageState().Width = imageState().Height = kSize;
    s.InterfaceType = 0;
    instrumentState().InterfaceEnabled = true;
    return ok && RealTimeInitInterface() && RealTimeImageInit();
  }
  QString path() const { return dir.path() + QStringLiteral("/demo1.bmp"); }

  QTemporaryDir dir;
  ConsoleOperator op{nullptr};
  bool ok = false;
};

ImageBench& bench() {
  static ImageBench b;
  return b;
}

void BM_AcquireAndDisplaySimulatedImage(benchmark::State& state) {
  // The world's pump runs in virtual time: the Faraday cup's settling waits
  // cost nothing.
  if (!bench().setUp()) {
    state.SkipWithError("the simulated image interface did not open");
    return;
  }
  DrawingView view;
  DigitizeImageSession session;
  for (auto _ : state) {
    if (!RealTimeImageStart(1) || !DigitizeImageGet(session, view) ||
        imageState().ImageInProgress) {
      state.SkipWithError("the acquisition failed");
      return;
    }
    benchmark::DoNotOptimize(view.m_screen.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
ZALTO_BENCHMARK(BM_AcquireAndDisplaySimulatedImage)->Unit(benchmark::kMillisecond);

// The reference: Qt's own reader on the same file, drawn the same way.
void BM_BareQImageLoadOfTheSameBitmap(benchmark::State& state) {
  ImageBench& b = bench();
  QImage screen(512, 512, QImage::Format_RGB32);
  for (auto _ : state) {
    const QImage picture(b.path());
    if (picture.isNull()) {
      state.SkipWithError("QImage could not read the bitmap");
      return;
    }
    QPainter p(&screen);
    p.drawImage(screen.rect(), picture);
    benchmark::DoNotOptimize(screen.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
ZALTO_BENCHMARK(BM_BareQImageLoadOfTheSameBitmap)->Unit(benchmark::kMillisecond);

}  // namespace
