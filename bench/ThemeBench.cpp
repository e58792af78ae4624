/*
 * Times colour scheme generation, theme building, a full shadow blur, and the repainting and
 * resizing of widgets. The first three benchmarks call functions directly and hand each result to
 * DoNotOptimize; the others drive shown widgets and so need the QApplication that main creates
 * before it runs anything. The two content benchmarks share contentRepaint and differ only in the
 * container they pass. Setup stands before each state loop, which keeps it out of the timing.
 */
#include "ui/colour/MaterialScheme.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/theme/PanelShadow.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

// Scheme generation runs on every palette change.
static void BM_TonalSpotScheme(benchmark::State& state) {
    Argb seed = PremiumPalette::dark().accent;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MaterialScheme::tonalSpot(seed, true));
        // Flipping the lowest bit makes the seed alternate between two values, so no two calls in
        // a row get the same one.
        seed ^= 1; // defeat any caching
    }
}
BENCHMARK(BM_TonalSpotScheme)->Unit(benchmark::kMicrosecond);

static void BM_BuildTheme(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTheme(PremiumPalette::light()));
}
BENCHMARK(BM_BuildTheme)->Unit(benchmark::kMicrosecond);

// What the panel avoids doing on each content repaint: blurring its whole shadow.
static void BM_BlurWholeShadow(benchmark::State& state) {
    const PanelDecoration d = premiumPanel(PremiumPalette::dark());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PanelShadow::blurredRoundedRect(QSizeF(800, 500), d.radius, d.shadowBlur, d.shadowColor, 1.0));
}
BENCHMARK(BM_BlurWholeShadow)->Unit(benchmark::kMillisecond);

// Repainting a row-sized strip of content, as a scrolling table does: inside a panel, and inside
// a plain container for comparison.
static void contentRepaint(benchmark::State& state, QWidget* container, QVBoxLayout* inner) {
    QWidget page;
    page.resize(1000, 700);
    auto* layout = new QVBoxLayout(&page);
    // The margins leave the container 800 by 500 of the 1000 by 700 page, the size that
    // BM_BlurWholeShadow blurs.
    layout->setContentsMargins(100, 60, 100, 140);
    auto* content = new QLabel(QStringLiteral("row"));
    inner->addWidget(content);
    // This makes page the container's parent, so the page on the stack deletes what the callers
    // created with new.
    layout->addWidget(container);
    page.show();
    QCoreApplication::processEvents();
    // Needs the laid-out height, hence after processEvents: a height of 500 gives rows 222 to 277.
    const QRect strip(0, content->height() / 2 - 28, content->width(), 56);
    for (auto _ : state)
        content->repaint(strip);
}

static void BM_PanelContentRepaint(benchmark::State& state) {
    auto* panel = new PremiumPanel(PremiumPalette::dark());
    contentRepaint(state, panel, panel->contentLayout());
}
BENCHMARK(BM_PanelContentRepaint)->Unit(benchmark::kMicrosecond);

static void BM_PlainContentRepaint(benchmark::State& state) {
    auto* plain = new QWidget;
    contentRepaint(state, plain, new QVBoxLayout(plain));
}
BENCHMARK(BM_PlainContentRepaint)->Unit(benchmark::kMicrosecond);

// Resizing re-tiles the cached nine-patch instead of blurring anew.
static void BM_PanelResize(benchmark::State& state) {
    QWidget page;
    page.resize(1000, 700);
    auto* panel = new PremiumPanel(PremiumPalette::dark(), &page);
    page.show();
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // Widths run from 600 to 649 and start over, so every iteration is a real resize.
        panel->setGeometry(100, 60, 600 + (step++ % 50), 400);
        page.repaint();
    }
}
BENCHMARK(BM_PanelResize)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Must precede QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
