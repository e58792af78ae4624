/*
 * Checks a text field's masking, its Enter handling and its colours by typing into it with
 * simulated keys. For masking, the stored text, the display text and the painted text are compared
 * separately, since only the first may hold what was typed when the field is obscured. The colour
 * test moves the focus between two fields and reads pixels before and after.
 */
#include "support/ControlScene.h"
#include "support/TextRecorder.h"

#include "ui/controls/PremiumTextField.h"
#include "ui/icons/MaterialIcons.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(PremiumTextField, ObscuredTextShowsABulletPerCharacter) {
    const struct {
        bool obscure;
        // "pa55 word" has 9 characters with the space, so 9 bullets (U+2022) are expected: spaces
        // are masked like any other character.
        QString typed;
        QString shown;
    } cases[] = {
        {true, QStringLiteral("pa55 word"), QString(9, QChar(0x2022))},
        {true, QStringLiteral("x"), QString(1, QChar(0x2022))},
        {false, QStringLiteral("pa55 word"), QStringLiteral("pa55 word")},
        // Typed as is: no typographic dashes or quotes.
        {false, QStringLiteral("a--b \"q\" 'x'"), QStringLiteral("a--b \"q\" 'x'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ControlScene scene(PremiumPalette::dark());
        auto* field = scene.add(new PremiumTextField);
        field->setObjectName(QStringLiteral("passwordField"));
        field->setObscure(c.obscure);
        scene.show();
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_EQ(field->displayText(), c.shown);
        // What is painted is the masked text, not the typed one.
        TextRecorder drawn;
        field->render(&drawn);
        EXPECT_TRUE(drawn.texts().contains(c.shown)) << drawn.texts().join('|').toStdString();
        // The typed text must appear in the painting exactly when the field is not obscured.
        // Finding the bullets alone would not rule out that the plain text is painted too.
        EXPECT_EQ(drawn.texts().contains(c.typed), !c.obscure);
    }
}

TEST(PremiumTextField, EnterCallsOnSubmittedOnlyWhenGiven) {
    ControlScene scene(PremiumPalette::dark());
    auto* field = scene.add(new PremiumTextField);
    scene.show();
    field->setFocus();
    // The trailing space shows that the text is handed over untrimmed.
    QTest::keyClicks(field, QStringLiteral("alice "));
    // Without onSubmitted, Enter changes nothing.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("alice "));

    QStringList submitted;
    field->setOnSubmitted([&](const QString& text) { submitted << text; });
    QTest::keyClick(field, Qt::Key_Return);
    // Key_Return is the main key and Key_Enter the one on the keypad. Both must submit, and the
    // text stays in the field, so it arrives twice.
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(submitted, (QStringList{QStringLiteral("alice "), QStringLiteral("alice ")}));

    // An empty function removes the handler, so the next Return leaves the count at 2.
    field->setOnSubmitted({});
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted.size(), 2);
    // The page reads and clears the text through the field.
    field->clear();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->isEnabled());
}

TEST(PremiumTextField, FilledOutlinedAndFocusedInBothPalettes) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        ControlScene scene(*palette);
        auto* field = scene.add(new PremiumTextField);
        field->setIcon(QStringLiteral("person"));
        field->setHint(QStringLiteral("Username"));
        // The second field is there to take the focus, so that the first can be drawn unfocused.
        auto* other = scene.add(new PremiumTextField);
        scene.show();
        other->setFocus();
        // This point is near the right end, clear of the icon and the hint at the start, so it
        // shows plain fill.
        const QPoint inside(field->width() - 6, field->height() / 2);
        const QPoint edge(field->width() / 2, 0);
        EXPECT_TRUE(sameColour(scene.pixel(field, inside), qColor(palette->control)));
        EXPECT_TRUE(sameColour(scene.pixel(field, edge), qColor(palette->border)));
        // The corner is rounded: the page shows through.
        EXPECT_TRUE(sameColour(scene.pixel(field, {0, 0}), qColor(palette->background), 6));

        // Focused: a 2-unit outline in the theme's primary colour.
        field->setFocus();
        const QColor primary = qColor(buildTheme(*palette).scheme.primary);
        // Rows 0 and 1 carry the outline and row 2 is fill again, which fixes its width at exactly
        // 2. At rest the same edge showed the border colour.
        EXPECT_TRUE(sameColour(scene.pixel(field, edge), primary));
        EXPECT_TRUE(sameColour(scene.pixel(field, edge + QPoint(0, 1)), primary));
        EXPECT_TRUE(sameColour(scene.pixel(field, edge + QPoint(0, 2)), qColor(palette->control)));

        // Hint while empty, in muted; the glyph at the start in muted.
        TextRecorder drawn;
        // The field still has the focus here, so this also shows that the hint stays until
        // something is typed.
        field->render(&drawn);
        if (MaterialIcons::available()) {
            // The search returns null when nothing matches, so this must stop the test before the
            // next lines dereference the result.
            ASSERT_NE(drawn.find(QStringLiteral("person")), nullptr);
            EXPECT_EQ(drawn.find(QStringLiteral("person"))->color, qColor(palette->muted));
            EXPECT_LT(drawn.find(QStringLiteral("person"))->position.x(), 40);
        }
        ASSERT_NE(drawn.find(QStringLiteral("Username")), nullptr);
        EXPECT_EQ(drawn.find(QStringLiteral("Username"))->color, qColor(palette->muted));
    }
}
