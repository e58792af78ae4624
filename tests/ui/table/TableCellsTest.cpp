/*
 * Checks what table cells and the pill draw, by two routes. Static paint functions run against a
 * TextRecorder, which keeps each text run with its font, colour and position, while live controls
 * placed in a ControlScene are shown and then read back as pixels. The account and record helpers
 * feed the first route: one builds the data, the other supplies the painter and the box. Text
 * checks first assert the number or list of runs, because indexing into them relies on it.
 */
#include "support/ControlScene.h"
#include "support/TextRecorder.h"

#include "ui/controls/PremiumPill.h"
#include "ui/icons/MaterialIcons.h"
#include "ui/table/AccountNameCell.h"
#include "ui/table/LimitCell.h"
#include "ui/table/TableCell.h"
#include "ui/theme/Theme.h"

#include <QPainter>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The percent and the text are independent: the default leaves the percent absent yet still says
// "5% left". Tests that look at both must pass a matching pair, such as 4 and "4% left of the
// monthly quota".
AccountInfo account(const QString& name, bool active, std::optional<qint64> limit = std::nullopt,
                    const QString& limitText = QStringLiteral("5% left")) {
    AccountInfo a;
    a.name = name;
    a.active = active;
    a.limitPercent = limit;
    a.limitText = limitText;
    return a;
}

// Paints one cell into a box of the given width and records what it drew.
template <class Paint> std::unique_ptr<TextRecorder> record(qreal width, Paint paint) {
    // The recorder lives on the heap because the painter still points at it when the function
    // returns. The return value takes ownership first and the painter is destroyed afterwards, so
    // the device outlives its painter.
    auto recorder = std::make_unique<TextRecorder>();
    QPainter painter(recorder.get());
    paint(painter, QRectF(0, 0, width, 56));
    return recorder;
}

QFont baseFont() {
    return buildTheme(PremiumPalette::dark()).font;
}

} // namespace

TEST(LimitCell, DotColourFollowsTheRemainingPercent) {
    // These values index the expected array in the loop below, so both must keep the same order:
    // Warning is 2 and picks palette->warning.
    enum Role { Muted, Danger, Warning, Success };
    // The cases sit on both sides of each threshold: 1 is Danger and 2 Warning, 10 is Warning and
    // 11 Success. The huge negative value guards against narrowing: cut to 32 bits, -1000000000000
    // becomes 727379968, which would count as Success.
    const struct {
        std::optional<qint64> percent;
        Role role;
    } cases[] = {
        {std::nullopt, Muted}, {1, Danger},    {0, Danger},
        {-5, Danger},          {2, Warning},   {10, Warning},
        {11, Success},         {100, Success}, {-1000000000000, Danger},
    };
    for (const PremiumPalette* palette : kBothPalettes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(palette->name.toStdString() + " " +
                         (c.percent ? std::to_string(*c.percent) : std::string("absent")));
            const Argb expected[] = {palette->muted, palette->danger, palette->warning, palette->success};
            EXPECT_EQ(LimitCell::dotColor(c.percent, *palette), expected[c.role]);
        }
    }
}

TEST(LimitCell, DrawsTheDotAndTheElidedLimitText) {
    const PremiumPalette& palette = PremiumPalette::light();
    const AccountInfo a =
        account(QStringLiteral("x"), true, 4, QStringLiteral("4% left of the monthly quota"));
    const auto wide = record(
        600, [&](QPainter& p, const QRectF& box) { LimitCell::paint(p, box, a, palette, baseFont()); });
    // The dot is not text, so the limit text is the only run. Stopping here on a mismatch keeps
    // the index below in range.
    ASSERT_EQ(wide->runs().size(), 1);
    EXPECT_EQ(wide->runs()[0].text, a.limitText);
    EXPECT_EQ(wide->runs()[0].color, qColor(palette.text));

    const auto narrow =
        record(90, [&](QPainter& p, const QRectF& box) { LimitCell::paint(p, box, a, palette, baseFont()); });
    ASSERT_EQ(narrow->runs().size(), 1);
    EXPECT_TRUE(narrow->runs()[0].text.endsWith(QChar(0x2026))) << narrow->runs()[0].text.toStdString();

    // The dot itself, in the warning colour.
    ControlScene scene(palette);
    auto* cell = scene.add(new LimitCell);
    cell->setAccount(a);
    scene.show();
    // The account has 4 percent left, which lies in the 2 to 10 band, hence the warning colour.
    // The probe is 4 pixels from the left edge at half height, so moving or shrinking the dot can
    // break it.
    EXPECT_TRUE(sameColour(scene.pixel(cell, QPoint(4, cell->height() / 2)), qColor(palette.warning)));
}

TEST(AccountNameCell, MarkShowsWhetherTheAccountIsActive) {
    // The cases below use one style each, so both fonts are needed before glyph runs can be
    // compared.
    if (!MaterialIcons::available(IconStyle::Rounded) || !MaterialIcons::available(IconStyle::Outlined))
        GTEST_SKIP() << "built without icon fonts";
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        const struct {
            bool active;
            QString glyph;
            Argb colour;
            IconStyle style;
        } cases[] = {
            {true, QStringLiteral("check_circle"), palette->success, IconStyle::Rounded},
            {false, QStringLiteral("circle"), palette->muted, IconStyle::Outlined},
        };
        for (const auto& c : cases) {
            const AccountInfo a = account(QStringLiteral("Alpha"), c.active);
            const auto drawn = record(300, [&](QPainter& p, const QRectF& box) {
                AccountNameCell::paint(p, box, a, *palette, baseFont());
            });
            // The icon is drawn as text, its name being the run's content, so it is recorded like
            // the label. The list also fixes the order: icon first, name second, which the indexes
            // below depend on.
            ASSERT_EQ(drawn->texts(), QStringList({c.glyph, QStringLiteral("Alpha")}));
            EXPECT_EQ(drawn->runs()[0].color, qColor(c.colour));
            EXPECT_EQ(drawn->runs()[0].font.families(), MaterialIcons::font(c.style, 18).families());
            const TextRecorder::Run& name = drawn->runs()[1];
            EXPECT_EQ(name.color, qColor(palette->text));
            EXPECT_EQ(name.font.weight(), QFont::ExtraBold);
        }
    }
}

TEST(AccountNameCell, LongNameEndsInAnEllipsisWithinTheCell) {
    const AccountInfo a = account(QStringLiteral("An account name far too long for its column"), false);
    const QFont font = baseFont();
    for (qreal width : {120.0, 200.0}) {
        const auto drawn = record(width, [&](QPainter& p, const QRectF& box) {
            AccountNameCell::paint(p, box, a, PremiumPalette::dark(), font);
        });
        // The name is found by its first letters, not by index, since this test also runs without
        // icon fonts. Eliding cuts the end, so the prefix survives.
        const TextRecorder::Run* name = nullptr;
        for (const TextRecorder::Run& run : drawn->runs()) {
            if (run.text.startsWith(QStringLiteral("An")))
                name = &run;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->text.endsWith(QChar(0x2026))) << name->text.toStdString();
        // Start position plus advance gives the right edge of the text. The half pixel allows for
        // fractional font metrics: at width 120 the text may end at 120.5.
        EXPECT_LE(name->position.x() + QFontMetricsF(name->font).horizontalAdvance(name->text), width + 0.5);
    }
}

TEST(PremiumPill, LabelFillAndOutlineInItsColour) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        ControlScene scene(*palette);
        auto* pill = new PremiumPill;
        pill->setLabel(QStringLiteral("Enterprise"));
        pill->setColor(qColor(palette->accentAlt));
        // Left alignment keeps the layout from stretching the pill across the row. The size check
        // below confirms this before any pixel position is derived from the pill's width and
        // height.
        scene.layout->addWidget(pill, 0, Qt::AlignLeft);
        scene.show();
        ASSERT_EQ(pill->size(), pill->sizeHint());
        const QColor background = qColor(palette->background);
        const QColor colour = qColor(palette->accentAlt);
        QColor fill = colour;
        // 0.16 * 255 is 40.8, rounded to 41, or 0x29. Likewise 0.32 * 255 is 81.6, rounded to 82,
        // or 0x52.
        fill.setAlpha(0x29); // 0.16
        QColor outline = colour;
        outline.setAlpha(0x52); // 0.32
        const int middle = pill->height() / 2;
        // Left of the label inside the pill: the faint fill; top edge: the outline.
        EXPECT_TRUE(
            sameColour(scene.pixel(pill, QPoint(pill->height() / 2, 3)), composite(fill, background)));
        // The outline is translucent and lies over the fill, so the expected colour is blended
        // twice: fill over page, then outline over that result.
        EXPECT_TRUE(sameColour(scene.pixel(pill, QPoint(pill->width() / 2, 0)),
                               composite(outline, composite(fill, background))));
        // The ends are fully rounded: the corner pixel shows the page, the middle of the end not.
        EXPECT_TRUE(sameColour(scene.pixel(pill, QPoint(0, 0)), background));
        EXPECT_FALSE(sameColour(scene.pixel(pill, QPoint(0, middle)), background, 4));

        TextRecorder drawn;
        // Rendering the live widget into the recorder tests the label and colour given through the
        // setters, which a direct call to the static paint would bypass.
        pill->render(&drawn);
        ASSERT_EQ(drawn.texts(), QStringList{QStringLiteral("Enterprise")});
        EXPECT_EQ(drawn.runs()[0].color, colour);
        EXPECT_EQ(drawn.runs()[0].font.pixelSize(), 12);
        EXPECT_EQ(drawn.runs()[0].font.weight(), QFont::ExtraBold);
    }
}

TEST(PremiumPill, NarrowBoxElidesTheLabel) {
    const auto drawn = record(70, [](QPainter& p, const QRectF& box) {
        PremiumPill::paint(p, box, QStringLiteral("Team plan with a long name"), Qt::cyan, baseFont());
    });
    ASSERT_EQ(drawn->runs().size(), 1);
    EXPECT_TRUE(drawn->runs()[0].text.endsWith(QChar(0x2026)));
}

TEST(TableCell, EachKindDrawsThroughItsControl) {
    const PremiumPalette& palette = PremiumPalette::dark();
    const AccountInfo a = account(QStringLiteral("Bravo"), false, 50, QStringLiteral("50% left"));
    const struct {
        TableCell cell;
        QStringList texts;
    } cases[] = {
        {TableCell::text(QStringLiteral("bravo@example.com")), {QStringLiteral("bravo@example.com")}},
        {TableCell::accountName(a), {QStringLiteral("circle"), QStringLiteral("Bravo")}},
        {TableCell::limit(a), {QStringLiteral("50% left")}},
        {TableCell::pill(QStringLiteral("Pro"), Qt::cyan), {QStringLiteral("Pro")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.join(' ').toStdString());
        // A cell holds only its content; palette and font arrive at paint time. The cases are
        // const, so paint has to be callable on a const cell.
        const auto drawn =
            record(300, [&](QPainter& p, const QRectF& box) { c.cell.paint(p, box, palette, baseFont()); });
        QStringList texts = drawn->texts();
        if (!MaterialIcons::available(IconStyle::Outlined))
            texts.prepend(QStringLiteral("circle"));
        EXPECT_EQ(texts, c.texts);
    }
    // A text cell is one elided line in the text colour.
    const auto drawn = record(80, [&](QPainter& p, const QRectF& box) {
        TableCell::text(QStringLiteral("someone.with.a.long.address@example.com"))
            .paint(p, box, palette, baseFont());
    });
    ASSERT_EQ(drawn->runs().size(), 1);
    EXPECT_TRUE(drawn->runs()[0].text.endsWith(QChar(0x2026)));
    EXPECT_EQ(drawn->runs()[0].color, qColor(palette.text));
}
