#include "support/ControlScene.h"
#include "support/TextRecorder.h"

#include "ui/table/PremiumTable.h"
#include "ui/table/PremiumTableView.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QStringList kColumns{QStringLiteral("Account"), QStringLiteral("Email"), QStringLiteral("Plan"),
                           QStringLiteral("Remaining")};

QList<PremiumRow> textRows(int count, int selected = -1, QList<int>* taps = nullptr) {
    QList<PremiumRow> rows;
    for (int i = 0; i < count; ++i) {
        PremiumRow row;
        for (const QString& column : kColumns)
            row.cells.append(TableCell::text(column.left(1) + QString::number(i)));
        row.isSelected = i == selected;
        if (taps)
            row.onTap = [taps, i] { taps->append(i); };
        rows.append(row);
    }
    return rows;
}

// A table of a given size in a themed window.
struct TableScene : ControlScene {
    explicit TableScene(const PremiumPalette& palette, QSize tableSize = {600, 400})
        : ControlScene(palette, tableSize + QSize(48, 48)) {
        table = add(new PremiumTable(palette));
        table->setObjectName(QStringLiteral("accountsTable"));
        table->setColumns(kColumns);
        show(true);
    }

    QColor rowPixel(QPoint point) { return pixel(table->viewport(), point); }

    PremiumTable* table;
};

// A point in a row where no cell draws: the end padding of the first column.
QPoint emptySpot(const PremiumTable& table, int row) {
    const int columnWidth = table.viewport()->width() / static_cast<int>(kColumns.size());
    return {columnWidth - 4, table.rowRect(row).center().y()};
}

} // namespace

TEST(PremiumTable, RowFillAndBottomLineInBothPalettes) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        TableScene scene(*palette);
        scene.table->setRows(textRows(4, 1));
        const QColor panel = qColor(palette->panel);
        QColor highlight = qColor(palette->highlight);
        highlight.setAlpha(219); // 0.86
        const struct {
            int row;
            QColor fill;
        } cases[] = {{0, panel}, {1, composite(highlight, panel)}, {2, panel}, {3, panel}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.row);
            const QRect rect = scene.table->rowRect(c.row);
            EXPECT_EQ(rect.height(), 56);
            EXPECT_TRUE(sameColour(scene.rowPixel(emptySpot(*scene.table, c.row)), c.fill));
            // The 1-unit line at the bottom, selected or not, and nothing of it a pixel higher.
            EXPECT_TRUE(sameColour(scene.rowPixel({5, rect.bottom()}), qColor(palette->border)));
            EXPECT_TRUE(sameColour(scene.rowPixel({5, rect.bottom() - 1}), c.fill));
        }
        // Below the last row the panel shows.
        EXPECT_TRUE(sameColour(scene.rowPixel({20, scene.table->rowRect(3).bottom() + 20}), panel));
    }
}

TEST(PremiumTable, WithoutRowsOnlyTheHeaderShows) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        TableScene scene(*palette);
        scene.table->setRows({});
        EXPECT_EQ(scene.table->rowCount(), 0);
        EXPECT_FALSE(scene.table->verticalScrollBar()->isVisible());
        const QImage image = scene.shot();
        const QPoint origin = scene.table->mapTo(&scene.scope, QPoint(0, 0));
        // The header band, then nothing but the panel down to the bottom border.
        EXPECT_TRUE(sameColour(image.pixelColor(origin + QPoint(300, 3)), qColor(palette->tableHeader)));
        EXPECT_TRUE(sameColour(image.pixelColor(origin + QPoint(300, 45)), qColor(palette->tableHeader)));
        for (int y = 47; y < scene.table->height() - 1; y += 3) {
            for (int x : {20, 150, 300, 580})
                ASSERT_TRUE(sameColour(image.pixelColor(origin + QPoint(x, y)), qColor(palette->panel)))
                    << x << "," << y;
        }
        // Header titles: muted, bold, each starting at the inset of its equal-width column.
        TextRecorder drawn;
        scene.table->render(&drawn);
        ASSERT_EQ(drawn.texts(), kColumns);
        const qreal columnWidth = scene.table->viewport()->width() / 4.0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(drawn.runs()[i].color, qColor(palette->muted));
            EXPECT_EQ(drawn.runs()[i].font.weight(), QFont::Bold);
            EXPECT_NEAR(drawn.runs()[i].position.x(), 1 + i * columnWidth + PremiumTableView::kCellInset,
                        1.0);
        }
    }
}

TEST(PremiumTable, HeaderIsClippedToTheRoundedCorner) {
    TableScene scene(PremiumPalette::dark());
    const QImage image = scene.shot();
    const QPoint origin = scene.table->mapTo(&scene.scope, QPoint(0, 0));
    // The very corner shows the page behind the panel, not the header fill.
    EXPECT_TRUE(
        sameColour(image.pixelColor(origin + QPoint(1, 1)), qColor(PremiumPalette::dark().background), 6));
}

TEST(PremiumTable, TapIsPressAndReleaseOnTheSameRow) {
    TableScene scene(PremiumPalette::dark());
    QList<int> taps;
    scene.table->setRows(textRows(5, -1, &taps));
    QWidget* viewport = scene.table->viewport();
    const auto centre = [&](int row) { return scene.table->rowRect(row).center(); };

    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(taps, QList<int>{2});
    // Pressed on one row, released on another: no tap.
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(3));
    EXPECT_EQ(taps, QList<int>{2});
    // Other buttons and the empty space below the rows do nothing.
    QTest::mouseClick(viewport, Qt::RightButton, {}, centre(4));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, scene.table->rowRect(4).bottom() + 30));
    EXPECT_EQ(taps, QList<int>{2});

    // A tap that redraws the table with other rows (as a page does) is safe.
    QList<int> later;
    scene.table->setRows(textRows(5, -1, &taps));
    auto rows = textRows(5, -1, &taps);
    rows[0].onTap = [&] { scene.table->setRows(textRows(1, 0, &later)); };
    scene.table->setRows(rows);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(scene.table->rowCount(), 1);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(later, QList<int>{0});
}

TEST(PremiumTable, HoverFollowsThePointer) {
    TableScene scene(PremiumPalette::light());
    scene.table->setRows(textRows(3));
    QWidget* viewport = scene.table->viewport();
    const QColor panel = qColor(PremiumPalette::light().panel);
    QTest::mouseMove(viewport, scene.table->rowRect(1).center());
    EXPECT_EQ(scene.table->hoveredRow(), 1);
    // Hover tints the row and leaves the others alone.
    EXPECT_FALSE(sameColour(scene.rowPixel(emptySpot(*scene.table, 1)), panel));
    EXPECT_TRUE(sameColour(scene.rowPixel(emptySpot(*scene.table, 0)), panel));
    QTest::mouseMove(viewport, QPoint(20, scene.table->rowRect(2).bottom() + 30));
    EXPECT_EQ(scene.table->hoveredRow(), -1);
}

TEST(PremiumTable, NewRowsKeepTheScrollPosition) {
    TableScene scene(PremiumPalette::dark());
    scene.table->setRows(textRows(1000));
    QCoreApplication::processEvents(); // the scroll bar appears on a queued signal
    QScrollBar* bar = scene.table->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 1000 * 56 - scene.table->viewport()->height());
    bar->setValue(5000);
    scene.table->setRows(textRows(1000, 3));
    EXPECT_EQ(bar->value(), 5000);
    EXPECT_EQ(scene.table->rowRect(100).top(), 100 * 56 - 5000);
    // Fewer rows: as far down as they reach.
    scene.table->setRows(textRows(10));
    EXPECT_EQ(bar->value(), bar->maximum());
    scene.table->setRows(textRows(2));
    EXPECT_EQ(bar->value(), 0);
}

TEST(PremiumTable, DrawsOnlyTheRowsInView) {
    TableScene scene(PremiumPalette::dark(), {600, 46 + 2 + 5 * 56});
    scene.table->setRows(textRows(10000));
    scene.table->verticalScrollBar()->setValue(100 * 56 + 28);
    TextRecorder drawn;
    scene.table->render(&drawn);
    QStringList firstCells;
    for (const QString& text : drawn.texts()) {
        if (text.startsWith('A'))
            firstCells << text;
    }
    // Header, then rows 100 (half hidden) to 105 (partly shown) and no other.
    EXPECT_EQ(firstCells, (QStringList{QStringLiteral("Account"), QStringLiteral("A100"),
                                       QStringLiteral("A101"), QStringLiteral("A102"), QStringLiteral("A103"),
                                       QStringLiteral("A104"), QStringLiteral("A105")}));
}

TEST(PremiumTable, WidgetCountDoesNotGrowWithTheRows) {
    TableScene scene(PremiumPalette::dark());
    scene.table->setRows(textRows(0));
    const auto empty = scene.table->findChildren<QWidget*>().size();
    scene.table->setRows(textRows(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.table->findChildren<QWidget*>().size(), empty);
}
