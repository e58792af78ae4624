#include "support/ControlScene.h"
#include "support/OfferedPalettes.h"
#include "support/TextRecorder.h"

#include "ui/colour/Contrast.h"
#include "ui/table/PremiumTable.h"
#include "ui/table/PremiumTableModel.h"
#include "ui/table/PremiumTableView.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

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

    // Gives the table the keyboard focus, in an active window as the user's would be.
    void focusTable() {
        scope.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&scope));
        table->view()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(table->view()->hasFocus());
    }

    PremiumTable* table;
};

// A point in a row where no cell draws: the end padding of the first column.
QPoint emptySpot(const PremiumTable& table, int row) {
    const int columnWidth = table.viewport()->width() / static_cast<int>(kColumns.size());
    return {columnWidth - 4, table.rowRect(row).center().y()};
}

QColor selectedFill(const PremiumPalette& palette) {
    QColor highlight = qColor(palette.highlight);
    highlight.setAlpha(219); // 0.86
    return composite(highlight, qColor(palette.panel));
}

// The key presses that reach a widget.
struct KeySpy : QObject {
    explicit KeySpy(QObject* target) { target->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent*>(event)->key());
        return false;
    }

    QList<int> keys;
};

// A page that owns the selection, as the accounts page does: a tap selects the row and hands the
// table new rows at once, from inside the click or key press.
struct SelectingPage {
    SelectingPage(PremiumTable* table, int count, int selected)
        : table(table)
        , count(count)
        , selected(selected) {
        redraw();
    }

    void redraw() {
        QList<PremiumRow> rows = textRows(count, selected);
        for (int i = 0; i < count; ++i) {
            rows[i].onTap = [this, i] {
                taps.append(i);
                selected = i;
                redraw();
            };
        }
        table->setRows(rows);
    }

    PremiumTable* table;
    int count;
    int selected;
    QList<int> taps;
};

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

// The selected fill alone hardly differs from the card; a bar in accent at the row's left edge
// shows which row "Switch Account" acts on once the pointer has left it.
TEST(PremiumTable, SelectedRowIsMarkedAtItsLeftEdge) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        TableScene scene(*palette);
        scene.table->setRows(textRows(4, 1));
        ASSERT_EQ(scene.table->hoveredRow(), -1);
        const QColor accent = qColor(palette->accent);
        const QImage image = scene.shot();
        const QWidget* viewport = scene.table->viewport();
        const auto at = [&](int x, int y) {
            return image.pixelColor(viewport->mapTo(&scene.scope, QPoint(x, y)));
        };
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const QRect rect = scene.table->rowRect(row);
            int run = 0;
            for (int y = rect.top(); y < rect.bottom(); ++y)
                for (int x = 0; x < PremiumTableView::kSelectedMarkWidth; ++x)
                    run += at(x, y) == accent;
            // The whole height above the bottom line, and nothing of it on the other rows.
            EXPECT_EQ(run, row == 1 ? (rect.height() - 1) * PremiumTableView::kSelectedMarkWidth : 0);
            EXPECT_TRUE(sameColour(at(rect.left() + 5, rect.bottom()), qColor(palette->border)));
        }
        // Three pixels wide: the fill goes on beside it.
        const QRect selected = scene.table->rowRect(1);
        EXPECT_TRUE(sameColour(at(PremiumTableView::kSelectedMarkWidth, selected.center().y()),
                               selectedFill(*palette)));

        // Hovered, the row keeps its mark over the state layer. (A move to where the pointer
        // already is counts for nothing, so it comes from the row above.)
        QTest::mouseMove(scene.table->viewport(), scene.table->rowRect(0).center());
        QTest::mouseMove(scene.table->viewport(), selected.center());
        ASSERT_EQ(scene.table->hoveredRow(), 1);
        EXPECT_EQ(scene.rowPixel({1, selected.center().y()}), accent);
        QTest::mouseMove(scene.table->viewport(), QPoint(20, scene.table->rowRect(3).bottom() + 30));
    }
}

TEST(PremiumTable, SelectedMarkStandsOutFromTheCardAtEveryStep) {
    for (const OfferedPalette& offered : offeredPalettes()) {
        SCOPED_TRACE(offered.label());
        const PremiumPalette& p = offered.palette;
        const QColor mark = PremiumTableView::selectedMarkColour(p);
        EXPECT_GE(Contrast::ratio(mark.rgba(), p.panel), Contrast::kMark);
        // Accent itself wherever accent is enough.
        if (Contrast::ratio(p.accent, p.panel) >= Contrast::kMark) {
            EXPECT_EQ(mark, qColor(p.accent));
        }
    }
}

// At 125 % the cells' edges fall between device pixels; the selected fill must not show them.
TEST(PremiumTable, SelectedFillIsOneColourAtAFractionalScale) {
    constexpr qreal kScale = 1.25;
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        // An odd width, so that the equal columns start at odd pixels.
        TableScene scene(*palette, {603, 300});
        scene.table->setRows(textRows(3, 1));
        QImage image((QSizeF(scene.table->size()) * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kScale);
        image.fill(Qt::transparent);
        scene.table->render(&image);

        const QRect row =
            scene.table->rowRect(1).translated(scene.table->viewport()->mapTo(scene.table, QPoint()));
        const int left = int(std::ceil((row.left() + PremiumTableView::kSelectedMarkWidth + 1) * kScale));
        const int right = int(std::floor(row.right() * kScale)) - 1;
        // Bands above and below the cells' text, clear of the row's top edge and bottom line.
        const int bands[][2] = {{row.top() + 2, row.top() + 16}, {row.bottom() - 16, row.bottom() - 3}};
        QSet<QRgb> colours;
        int seen = 0;
        for (const auto& band : bands) {
            for (int y = int(std::ceil(band[0] * kScale)); y <= int(std::floor(band[1] * kScale)); ++y) {
                for (int x = left; x <= right; ++x) {
                    colours.insert(image.pixel(x, y));
                    ++seen;
                }
            }
        }
        EXPECT_GT(seen, 10000);
        EXPECT_EQ(colours.size(), 1);
        EXPECT_TRUE(sameColour(QColor::fromRgba(*colours.begin()), selectedFill(*palette)));
    }
}

TEST(PremiumTable, WithoutRowsOnlyTheHeaderShows) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        // Wide enough for each whole title in any system's sans serif.
        TableScene scene(*palette, {800, 400});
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

TEST(PremiumTable, DoubleClickIsTwoTaps) {
    TableScene scene(PremiumPalette::dark());
    QList<int> taps;
    scene.table->setRows(textRows(3, -1, &taps));
    QWidget* viewport = scene.table->viewport();
    const QPoint centre = scene.table->rowRect(1).center();
    // What the window system sends for a double click: the second press comes as a double click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre);
    EXPECT_EQ(taps, (QList<int>{1, 1}));
}

TEST(PremiumTable, KeysMoveTheSelectionThroughOnTap) {
    // Rows in view of the 400-unit table: its height less the border and the header.
    const int page = (400 - 2 - PremiumTableView::kHeaderHeight) / PremiumTableView::kRowHeight;
    const struct {
        const char* name;
        int rows;
        int selected;
        Qt::Key key;
        QList<int> taps;
        bool passedOn = false; // to the page around the table
    } cases[] = {
        {"down with nothing selected takes the first row", 5, -1, Qt::Key_Down, {0}},
        {"up with nothing selected takes the first row", 5, -1, Qt::Key_Up, {0}},
        {"end with nothing selected", 5, -1, Qt::Key_End, {4}},
        {"down", 5, 2, Qt::Key_Down, {3}},
        {"up", 5, 2, Qt::Key_Up, {1}},
        {"home", 5, 2, Qt::Key_Home, {0}},
        {"end", 5, 2, Qt::Key_End, {4}},
        {"up on the first row", 5, 0, Qt::Key_Up, {}},
        {"down on the last row", 5, 4, Qt::Key_Down, {}},
        {"page down", 40, 1, Qt::Key_PageDown, {1 + page}},
        {"page up", 40, 30, Qt::Key_PageUp, {30 - page}},
        {"page down near the end", 40, 37, Qt::Key_PageDown, {39}},
        {"end far below the view", 1000, 0, Qt::Key_End, {999}},
        {"space taps the selected row again", 5, 2, Qt::Key_Space, {2}},
        {"return is the page's", 5, 2, Qt::Key_Return, {}, true},
        {"other keys are the page's", 5, 2, Qt::Key_F5, {}, true},
        {"right moves along the row only", 5, 2, Qt::Key_Right, {}},
        {"no rows", 0, -1, Qt::Key_Down, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableScene scene(PremiumPalette::dark());
        SelectingPage pageUnderTest(scene.table, c.rows, c.selected);
        scene.focusTable();
        KeySpy around(scene.table);
        QTest::keyClick(scene.table->view(), c.key);
        EXPECT_EQ(pageUnderTest.taps, c.taps);
        EXPECT_EQ(around.keys.contains(c.key), c.passedOn);
        if (pageUnderTest.taps.isEmpty())
            continue;
        // The chosen row is the current one and in full view.
        const int chosen = pageUnderTest.taps.last();
        EXPECT_EQ(scene.table->view()->currentIndex().row(), chosen);
        EXPECT_TRUE(scene.table->viewport()->rect().contains(scene.table->rowRect(chosen)));
    }
}

TEST(PremiumTable, KeysStartFromTheRowsLastGiven) {
    const PremiumPalette& palette = PremiumPalette::dark();
    TableScene scene(palette);
    SelectingPage page(scene.table, 6, -1);
    scene.focusTable();
    QWidget* view = scene.table->view();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(view, key);
    EXPECT_EQ(page.taps, (QList<int>{0, 1, 0}));
    EXPECT_TRUE(sameColour(scene.rowPixel(emptySpot(*scene.table, 0)), selectedFill(palette)));

    // The page selects another row on its own: the next key goes on from there.
    page.selected = 3;
    page.redraw();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(page.taps.last(), 4);

    // A page that does not follow its taps keeps its selection drawn, and keys keep starting from it.
    QList<int> taps;
    scene.table->setRows(textRows(6, 1, &taps));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(taps, (QList<int>{2, 2}));
    EXPECT_TRUE(sameColour(scene.rowPixel(emptySpot(*scene.table, 1)), selectedFill(palette)));
    EXPECT_TRUE(sameColour(scene.rowPixel(emptySpot(*scene.table, 2)), qColor(palette.panel)));
}

TEST(PremiumTable, FocusMarkShowsWhileFocusedFromTheKeyboard) {
    const PremiumPalette& palette = PremiumPalette::dark();
    ControlScene scene(palette, {648, 400});
    auto* before = scene.add(new QPushButton(QStringLiteral("Before")));
    auto* table = scene.add(new PremiumTable(palette));
    table->setColumns(kColumns);
    table->setRows(textRows(3, 1));
    scene.show(true);
    scene.scope.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.scope));
    QWidget* view = table->view();
    const QColor mark = qColor(buildTheme(palette).scheme.primary);
    // The left side of the mark, inside the row.
    const auto onMark = [&](int row) {
        const QPoint edge(PremiumTableView::kFocusMarkInset + 1, table->rowRect(row).center().y());
        return sameColour(scene.pixel(table->viewport(), edge), mark);
    };

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_TRUE(onMark(1)); // the selected row
    EXPECT_FALSE(onMark(0));
    EXPECT_FALSE(onMark(2));

    // A click focuses the table but leaves no mark; the keyboard brings it back.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rowRect(2).center());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_FALSE(onMark(1));
    EXPECT_FALSE(onMark(2));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(onMark(2));

    before->setFocus();
    EXPECT_FALSE(onMark(2));
}

TEST(PremiumTable, ScreenReaderReadsEveryCellAndTitle) {
    QAccessible::setActive(true);
    const struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } inactive;
    TableScene scene(PremiumPalette::dark());
    AccountInfo alpha;
    alpha.name = QStringLiteral("Alpha");
    alpha.limitText = QStringLiteral("5% left");
    alpha.limitPercent = 5;
    QList<PremiumRow> rows{
        {{TableCell::accountName(alpha), TableCell::text(QStringLiteral("alpha@example.com")),
          TableCell::pill(QStringLiteral("Pro"), Qt::cyan), TableCell::limit(alpha)},
         {},
         false},
        {{TableCell::text(QStringLiteral("Bravo")), TableCell::text(QStringLiteral("bravo@example.com")),
          TableCell::pill(QStringLiteral("Team"), Qt::cyan), TableCell::text(QStringLiteral("Unknown"))},
         {},
         true},
        // Fewer cells than columns: the missing ones read as empty.
        {{TableCell::text(QStringLiteral("Charlie"))}, {}, false},
    };
    scene.table->setRows(rows);
    const QStringList expected[] = {
        {QStringLiteral("Alpha"), QStringLiteral("alpha@example.com"), QStringLiteral("Pro"),
         QStringLiteral("5% left")},
        {QStringLiteral("Bravo"), QStringLiteral("bravo@example.com"), QStringLiteral("Team"),
         QStringLiteral("Unknown")},
        {QStringLiteral("Charlie"), QString(), QString(), QString()},
    };

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(scene.table->view());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->rowCount(), 3);
    ASSERT_EQ(cells->columnCount(), 4);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            QAccessibleInterface* cell = cells->cellAt(row, column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Name), expected[row][column]);
        }
    }
    QStringList titles;
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        if (child && child->role() == QAccessible::ColumnHeader)
            titles << child->text(QAccessible::Name);
    }
    EXPECT_EQ(titles, kColumns);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(cells->columnDescription(column), kColumns[column]);
    EXPECT_EQ(cells->selectedRows(), QList<int>{1});

    // The page redraws with other rows of the same count: the cells read the new ones.
    scene.table->setRows(textRows(3, 2));
    EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("A0"));
    EXPECT_EQ(cells->cellAt(2, 3)->text(QAccessible::Name), QStringLiteral("R2"));
    EXPECT_EQ(cells->selectedRows(), QList<int>{2});
    // Only the page selects: a click on a row it does not select leaves the reported selection.
    QTest::mouseClick(scene.table->viewport(), Qt::LeftButton, {}, scene.table->rowRect(0).center());
    EXPECT_EQ(cells->selectedRows(), QList<int>{2});
    QTest::keyClick(scene.table->view(), Qt::Key_Up);
    EXPECT_EQ(cells->selectedRows(), QList<int>{2});
}

namespace {

// Hides the tooltip at once; hideText() lets it fade out over a while.
void hideToolTipNow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label"))
            widget->hide();
    }
}

} // namespace

// A cell whose text is cut shows the whole text in a tooltip, as plain text, and only then; a
// screen reader reads the whole text either way.
TEST(PremiumTable, ACutCellShowsItsWholeTextInATooltip) {
    QAccessible::setActive(true);
    const struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } inactive;
    TableScene scene(PremiumPalette::dark());
    AccountInfo longAccount;
    longAccount.name = QStringLiteral("Atlas Borealis Cirrus Dynamo");
    longAccount.limitText = QStringLiteral("12 of 500 requests left until Friday");
    longAccount.limitPercent = 2;
    AccountInfo shortAccount;
    shortAccount.name = QStringLiteral("Atlas");
    shortAccount.limitText = QStringLiteral("5% left");
    shortAccount.limitPercent = 5;
    const QList<PremiumRow> rows{
        {{TableCell::accountName(longAccount),
          TableCell::text(QStringLiteral("atlas.demo.account@example.com")),
          TableCell::pill(QStringLiteral("Enterprise Annual Plus"), Qt::cyan), TableCell::limit(longAccount)},
         {},
         false},
        {{TableCell::accountName(shortAccount), TableCell::text(QStringLiteral("a@b.io")),
          TableCell::pill(QStringLiteral("Pro"), Qt::cyan), TableCell::limit(shortAccount)},
         {},
         false},
        // Markup from the server stays text.
        {{TableCell::text(QStringLiteral("<b>Gamma</b> & <i>partners</i> account")),
          TableCell::text(QStringLiteral("<b>g</b>")), TableCell::text(QString()),
          TableCell::text(QString())},
         {},
         false},
    };
    const bool cut[3][4] = {
        {true, true, true, true}, {false, false, false, false}, {true, false, false, false}};
    scene.table->setRows(rows);
    PremiumTableView* view = scene.table->view();
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(view)->tableInterface();
    ASSERT_NE(cells, nullptr);

    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            const QString whole = rows[row].cells[column].displayText();
            hideToolTipNow();
            const QPoint at = view->visualRect(view->tableModel()->index(row, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(view->viewport(), &help);
            EXPECT_EQ(QToolTip::isVisible(), cut[row][column]);
            if (cut[row][column]) {
                QTextDocument shown;
                shown.setHtml(QToolTip::text());
                EXPECT_EQ(shown.toPlainText(), whole);
            }
            EXPECT_EQ(cells->cellAt(row, column)->text(QAccessible::Name), whole);
        }
    }
    hideToolTipNow();
}
