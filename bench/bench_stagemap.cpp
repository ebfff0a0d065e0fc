// One repaint of the stage map at 1,000 x 1,000: the cached holder picture,
// 5,000 sample dots and the marker, beside drawing the cached picture alone
// in the same run. The picture is rendered once, as the window caches it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "appdir/kitmetafile.h"
#include "benchworld.h"
#include "motion/metafilesvg.h"
#include "motion/stagemap.h"
#include "motion/ui/stagemapwindow.h"

namespace {

using namespace zalto;

constexpr int kSide = 1000;
const StageMapRect kMap{-25000.0f, 25000.0f, -25000.0f, 25000.0f};

QPixmap cachedPicture() {
  const QByteArray wmf = kitRoundHolderMetafile();
  const MetafileSvg svg =
      metafileToSvg(reinterpret_cast<const unsigned char*>(wmf.constData()), size_t(wmf.size()));
  return MoveStageMapRender(QByteArray(svg.svg.data(), qsizetype(svg.svg.size())),
                            QSize(kSide, kSide));
}

std::vector<StageMapMark> sampleDots() {
  std::vector<StageMapMark> marks;
  marks.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    const float x = -24000.0f + float(i % 100) * 480.0f;
    const float y = -24000.0f + float(i / 100) * 960.0f;
    marks.push_back(
        {x, y, i < 50 ? StageMapMarkKind::ShownSamplePoint : StageMapMarkKind::SamplePoint});
  }
  for (int i = 0; i < 3; ++i)
    marks.push_back({float(i) * 5000.0f, 1000.0f, StageMapMarkKind::FiducialMark});
  return marks;
}

void BM_StageMapRepaint(benchmark::State& state) {
  const QPixmap picture = cachedPicture();
  const std::vector<StageMapMark> marks = sampleDots();
  QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    MoveStageMapDraw(painter, picture, kMap, QSize(kSide, kSide), marks, true,
                     StageMapPoint{500.0f, 500.0f});
  }
  state.SetItemsProcessed(state.iterations());
}
ZALTO_BENCHMARK(BM_StageMapRepaint)->Unit(benchmark::kMillisecond);

// The reference: the cached picture alone.
void BM_StageMapPictureOnly(benchmark::State& state) {
  const QPixmap picture = cachedPicture();
  QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawPixmap(0, 0, picture);
  }
  state.SetItemsProcessed(state.iterations());
}
ZALTO_BENCHMARK(BM_StageMapPictureOnly)->Unit(benchmark::kMillisecond);

}  // namespace
