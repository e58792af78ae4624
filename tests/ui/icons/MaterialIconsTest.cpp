/*
 * Checks that icon names become single glyphs in two icon fonts, first by shaping text and
 * counting glyph indexes, then by painting and measuring the non-transparent pixels. Each test
 * begins by asking whether both font files are in the resources and skips itself if not, so a
 * build without them still passes.
 */
#include "ui/icons/MaterialIcons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

bool fontsBuiltIn() {
    return QFile::exists(QStringLiteral(":/tarvik/fonts/material-icons-round.ttf")) &&
           QFile::exists(QStringLiteral(":/tarvik/fonts/material-icons-outlined.ttf"));
}

// The glyphs one line of text shapes into.
QList<quint32> shape(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    // Glyph runs exist only for lines created between beginLayout and endLayout.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    // Text that needs a fallback font is split into several runs, so all are joined to get the
    // true glyph count.
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes();
    return glyphs;
}

QRect inkBounds(const QImage& image) {
    // A null rectangle united with a pixel becomes that pixel, so an image without ink returns an
    // empty rectangle.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QImage render(const QString& glyph, IconStyle style) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and inkBounds would take leftover alpha for ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MaterialIcons::paint(painter, QRectF(0, 0, 64, 64), glyph, Qt::black, 24, style);
    return image;
}

} // namespace

TEST(MaterialIcons, FontsAreEmbedded) {
    if (!fontsBuiltIn())
        GTEST_SKIP() << "built without the icon fonts";
    EXPECT_TRUE(MaterialIcons::available(IconStyle::Rounded));
    EXPECT_TRUE(MaterialIcons::available(IconStyle::Outlined));
    // Both styles resolving to one family would make them draw the same glyphs.
    EXPECT_NE(MaterialIcons::font(IconStyle::Rounded, 17).families().value(0),
              MaterialIcons::font(IconStyle::Outlined, 17).families().value(0));
}

TEST(MaterialIcons, LigatureNamesShapeIntoOneGlyph) {
    if (!fontsBuiltIn())
        GTEST_SKIP() << "built without the icon fonts";
    const char* names[] = {"lock",     "check_circle", "circle", "verified_user", "switch_account", "chat",
                           "settings", "login",        "logout", "remove",        "crop_square",    "close"};
    for (IconStyle style : {IconStyle::Rounded, IconStyle::Outlined}) {
        for (const char* name : names) {
            SCOPED_TRACE(name);
            const QList<quint32> glyphs = shape(QString::fromLatin1(name), MaterialIcons::font(style, 24));
            // Without its ligature "lock" would shape into four glyphs. The assertion also guards
            // first() below against an empty list.
            ASSERT_EQ(glyphs.size(), 1);
            EXPECT_NE(glyphs.first(), 0u) << "not the missing-glyph box";
        }
    }
    // Rounded and outlined draw different shapes for the same name.
    EXPECT_NE(render("circle", IconStyle::Rounded), render("circle", IconStyle::Outlined));
}

TEST(MaterialIcons, PaintsAnIconNotTheWord) {
    if (!fontsBuiltIn())
        GTEST_SKIP() << "built without the icon fonts";
    const QRect ink = inkBounds(render("lock", IconStyle::Rounded));
    // An empty rectangle would pass both size limits below.
    ASSERT_FALSE(ink.isEmpty());
    // A 24-pixel glyph centred in the box, not a word four letters wide.
    EXPECT_LE(ink.width(), 24);
    EXPECT_LE(ink.height(), 24);
    // The box is 64 wide, so its middle is 32. QRect::center rounds down, and a glyph's ink need
    // not be symmetrical, hence the tolerance.
    EXPECT_NEAR(ink.center().x(), 32, 3);
    EXPECT_NEAR(ink.center().y(), 32, 3);
}

TEST(MaterialIcons, IconDrawsAtAnySize) {
    if (!fontsBuiltIn())
        GTEST_SKIP() << "built without the icon fonts";
    const QIcon icon = MaterialIcons::icon("check_circle", QColor(0, 0xE5, 0x8F), 17);
    ASSERT_FALSE(icon.isNull());
    // The second size is twice the one the icon was made for.
    for (int size : {17, 34}) {
        const QImage image = icon.pixmap(size, size).toImage();
        const QRect ink = inkBounds(image);
        EXPECT_FALSE(ink.isEmpty()) << size;
        EXPECT_LE(ink.width(), 17) << "the glyph keeps its size in a larger box";
    }
    const QImage normal = icon.pixmap(17, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(17, QIcon::Disabled).toImage();
    // Both pixmaps are read at one point taken from the normal image. It has to hit ink: a
    // transparent pixel would compare 0 with 0 and fail.
    const QPoint centre = inkBounds(normal).center();
    EXPECT_LT(qAlpha(disabled.pixel(centre)), qAlpha(normal.pixel(centre)));
}
