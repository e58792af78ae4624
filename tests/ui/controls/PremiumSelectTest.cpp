/*
 * Checks a drop-down whose shown value belongs to the page: picking an entry only reports it, and
 * the display changes when setValue is called. A shared scene builds the select with three themes
 * and records each report in a list. The tests pick entries through the popup with the keyboard,
 * then compare the reports, the current text and the text actually painted.
 */
#include "support/ControlScene.h"
#include "support/TextRecorder.h"

#include "ui/controls/PremiumSelect.h"

#include <QAbstractItemView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

const QStringList kThemes{QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("system")};

// Starts each test on "dark" with an empty list of reports. The handler captures this, so a scene
// must stay where it was built and not be copied or moved.
struct SelectScene : ControlScene {
    explicit SelectScene(const PremiumPalette& palette = PremiumPalette::dark())
        : ControlScene(palette) {
        select = add(new PremiumSelect);
        select->setObjectName(QStringLiteral("themeSelect"));
        select->setOptions(kThemes);
        // Upper-case labels differ from the stored values, so a test can tell whether it got the
        // label ("DARK") or the value ("dark").
        select->setLabelOf([](const QString& option) { return option.toUpper(); });
        select->setValue(QStringLiteral("dark"));
        select->setOnChanged([this](const QString& option) { changes << option; });
        show();
    }

    // Opens the menu and picks the entry at index with the keyboard, as a user can.
    void choose(int index) {
        select->showPopup();
        QAbstractItemView* view = select->view();
        EXPECT_TRUE(view->isVisible());
        // This only moves the highlight in the list. The Return key below is what makes the
        // choice.
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Returns the painted texts joined by '|', without the arrow's glyph name, so the result is
    // the same with or without the icon font. A value painted twice would show up as "DARK|DARK".
    QString painted() {
        TextRecorder drawn;
        select->render(&drawn);
        QStringList texts = drawn.texts();
        texts.removeAll(QStringLiteral("expand_more"));
        return texts.join('|');
    }

    PremiumSelect* select;
    QStringList changes;
};

} // namespace

TEST(PremiumSelect, ListsTheOptionsInOrder) {
    SelectScene scene;
    ASSERT_EQ(scene.select->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene.select->itemText(i), kThemes[i].toUpper());
        EXPECT_EQ(scene.select->itemData(i).toString(), kThemes[i]);
    }
    EXPECT_EQ(scene.select->height(), 44);
    EXPECT_EQ(scene.painted(), QStringLiteral("DARK"));
}

TEST(PremiumSelect, ChoosingReportsOnceAndShowsTheValueUntilTheNextOne) {
    SelectScene scene;
    // Index 1 is "light". The report arrives, yet text and painting stay at "DARK" because nobody
    // has called setValue yet.
    scene.choose(1);
    EXPECT_EQ(scene.changes, QStringList{QStringLiteral("light")});
    EXPECT_EQ(scene.select->currentText(), QStringLiteral("DARK"));
    EXPECT_EQ(scene.painted(), QStringLiteral("DARK"));

    // The page draws it again with the new value.
    scene.select->setValue(QStringLiteral("light"));
    EXPECT_EQ(scene.select->currentText(), QStringLiteral("LIGHT"));
    EXPECT_EQ(scene.painted(), QStringLiteral("LIGHT"));

    // Choosing the shown value reports it too; the entries stay the same three.
    scene.choose(1);
    EXPECT_EQ(scene.changes, (QStringList{QStringLiteral("light"), QStringLiteral("light")}));
    EXPECT_EQ(scene.select->count(), 3);
}

TEST(PremiumSelect, ScrollingOverItChangesNothing) {
    SelectScene scene;
    const QPoint centre = scene.select->rect().center();
    // An angle delta of -120 is one wheel notch down, which would move a stock QComboBox on to its
    // next entry.
    QWheelEvent wheel(centre, scene.select->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scene.select, &wheel);
    EXPECT_TRUE(scene.changes.isEmpty());
    EXPECT_EQ(scene.select->currentText(), QStringLiteral("DARK"));
}

TEST(PremiumSelect, AValueOutsideTheOptionsIsStillShown) {
    SelectScene scene;
    scene.select->setValue(QStringLiteral("blue"));
    // No entry matches "blue", so the index is -1, but the value still goes through the label
    // function and is painted as "BLUE".
    EXPECT_EQ(scene.select->currentIndex(), -1);
    EXPECT_EQ(scene.painted(), QStringLiteral("BLUE"));
    scene.choose(2);
    EXPECT_EQ(scene.changes, QStringList{QStringLiteral("system")});
    EXPECT_EQ(scene.painted(), QStringLiteral("BLUE"));
}

TEST(PremiumSelect, BoxAndMenuColoursInBothPalettes) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        SelectScene scene(*palette);
        EXPECT_TRUE(
            sameColour(scene.pixel(scene.select, {scene.select->width() / 2, 4}), qColor(palette->control)));
        EXPECT_TRUE(
            sameColour(scene.pixel(scene.select, {scene.select->width() / 2, 0}), qColor(palette->border)));
        // No underline: the bottom edge is the same border as the top.
        EXPECT_TRUE(
            sameColour(scene.pixel(scene.select, {scene.select->width() / 2, scene.select->height() - 1}),
                       qColor(palette->border)));
        scene.select->showPopup();
        QAbstractItemView* view = scene.select->view();
        const QImage menu = view->window()->grab().toImage();
        // The popup is a window of its own, so the point near the view's bottom is mapped into
        // that window's coordinates before it is looked up in the grabbed image.
        const QPoint below = view->mapTo(view->window(), QPoint(view->width() / 2, view->height() - 2));
        EXPECT_TRUE(sameColour(menu.pixelColor(below), qColor(palette->panel)));
        scene.select->hidePopup();
    }
}
