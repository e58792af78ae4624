// Scrolling a PremiumTable of 100 and of 10,000 accounts, offscreen: the time of a frame and the
// number of widgets must not depend on the number of rows.
// Run: build/bench/table_scroll_bench (frames per second are CPU-time rates).

#include "api/AccountInfo.h"
#include "ui/table/PremiumTable.h"
#include "ui/theme/ThemeScope.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QList<PremiumRow> accountRows(int count, const PremiumPalette& palette) {
    QList<PremiumRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        AccountInfo a;
        a.name = QStringLiteral("account-%1").arg(i);
        a.email = QStringLiteral("account-%1@example.com").arg(i);
        a.plan = i % 3 == 0 ? QStringLiteral("Pro") : QStringLiteral("Team");
        a.limitPercent = i % 101;
        a.limitText = QStringLiteral("%1% left").arg(i % 101);
        a.active = i % 5 == 0;
        rows.append(PremiumRow{{TableCell::accountName(a), TableCell::text(a.email),
                                TableCell::pill(a.plan, qColor(palette.accentAlt)), TableCell::limit(a)},
                               [] {},
                               i == 3});
    }
    return rows;
}

// The table as the accounts page shows it, in a window of the default size.
struct TablePage {
    explicit TablePage(int rows)
        : scope(buildTheme(PremiumPalette::dark())) {
        scope.resize(1200 - 274, 780 - 42);
        auto* layout = new QVBoxLayout(&scope);
        layout->setContentsMargins(46, 120, 362, 30);
        table = new PremiumTable(PremiumPalette::dark());
        table->setColumns({QStringLiteral("Account"), QStringLiteral("Email"), QStringLiteral("Plan"),
                           QStringLiteral("Remaining")});
        table->setRows(accountRows(rows, PremiumPalette::dark()));
        layout->addWidget(table);
        scope.show();
        QCoreApplication::processEvents();
        frame = QImage(table->size(), QImage::Format_ARGB32_Premultiplied);
    }

    ThemeScope scope;
    PremiumTable* table;
    QImage frame;
};

void BM_ScrollTable(benchmark::State& state) {
    TablePage page(static_cast<int>(state.range(0)));
    QScrollBar* bar = page.table->verticalScrollBar();
    // A wheel notch at a time, top to bottom, then again from the top.
    const int step = bar->singleStep() * 3;
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + step);
        page.table->render(&page.frame);
        benchmark::DoNotOptimize(page.frame.constBits());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["widgets"] = static_cast<double>(page.table->findChildren<QWidget*>().size());
    state.counters["rows"] = static_cast<double>(page.table->rowCount());
}
BENCHMARK(BM_ScrollTable)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same scroll as the window does it: only the viewport is repainted, into the backing store.
void BM_ScrollRepaint(benchmark::State& state) {
    TablePage page(static_cast<int>(state.range(0)));
    QScrollBar* bar = page.table->verticalScrollBar();
    const int step = bar->singleStep() * 3;
    for (auto _ : state) {
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + step);
        page.table->viewport()->repaint();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["widgets"] = static_cast<double>(page.table->findChildren<QWidget*>().size());
}
BENCHMARK(BM_ScrollRepaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What a page's redraw costs: building the row descriptions and handing them over.
void BM_SetRows(benchmark::State& state) {
    TablePage page(0);
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
        page.table->setRows(accountRows(count, PremiumPalette::dark()));
}
BENCHMARK(BM_SetRows)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
