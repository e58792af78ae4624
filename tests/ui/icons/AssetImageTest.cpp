#include "ui/icons/AssetImage.h"

#include "support/TempTree.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// A rendering: opaque red, in the given size.
void writeRendering(const QString& path, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
}

struct Pick {
    QStringList present; // rendering suffixes on disk
    qreal scale;
    QString expected; // suffix of the file chosen, "" for none
};

const QString kStem = QStringLiteral("panel-left-close");

QString fileFor(const QString& suffix) {
    return kStem + suffix + QStringLiteral(".png");
}

} // namespace

// Without Qt SVG a drawing comes from the rendering made for the scale: the smallest that is at
// least as large, so it is only ever scaled down, else the largest there is.
TEST(AssetImage, PicksTheRenderingForTheScale) {
    const QStringList all = {"", "@1.5x", "@2x", "@3x"};
    const Pick cases[] = {
        {all, 1.0, ""},
        {all, 1.25, "@1.5x"},
        {all, 1.5, "@1.5x"},
        {all, 1.75, "@2x"},
        {all, 2.0, "@2x"},
        {all, 2.5, "@3x"},
        {all, 4.0, "@3x"},
        {all, 0.5, ""},
        {{"", "@2x"}, 1.5, "@2x"},
        {{"", "@2x"}, 3.0, "@2x"},
        {{"@3x"}, 1.0, "@3x"},
        {{}, 1.0, QString()},
    };
    for (const Pick& pick : cases) {
        TempTree tree;
        for (const QString& suffix : pick.present) {
            writeRendering(tree.path(fileFor(suffix)), QSize(17, 17));
        }
        const QString chosen =
            AssetImage::renderingFor(tree.path(kStem + QStringLiteral(".svg")), pick.scale);
        const QString expected = pick.expected.isNull() ? QString() : tree.path(fileFor(pick.expected));
        EXPECT_EQ(chosen, expected) << "scale " << pick.scale << ", present "
                                    << pick.present.join(',').toStdString();
    }
}

TEST(AssetImage, ARenderingIsScaledToFitAndCentred) {
    TempTree tree;
    // A wide drawing in a square box: full width, centred vertically.
    writeRendering(tree.path(fileFor(QStringLiteral("@2x"))), QSize(40, 20));
    const QImage image =
        AssetImage::renderFromRenderings(tree.path(kStem + QStringLiteral(".svg")), QSize(20, 20), 2.0);
    ASSERT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(qAlpha(image.pixel(20, 2)), 0);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(1, 20), QColor(Qt::red));
    EXPECT_EQ(qAlpha(image.pixel(20, 37)), 0);
}

TEST(AssetImage, AMissingDrawingIsTransparent) {
    TempTree tree;
    const QImage image = AssetImage::render(tree.path(QStringLiteral("missing.svg")), QSize(17, 17), 1.5);
    ASSERT_EQ(image.size(), QSize(26, 26)); // 17 × 1.5, rounded up by Qt
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
        }
    }
}

TEST(AssetImage, TheIconHasEverySizeThatWasRendered) {
    TempTree tree;
    for (const int pixels : {16, 32, 256}) {
        writeRendering(tree.path(QStringLiteral("tarvik-client-%1.png").arg(pixels)), QSize(pixels, pixels));
    }
    const QIcon icon = AssetImage::iconFromRenderings(tree.path(QStringLiteral("tarvik-client.svg")));
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {256, 256}}));
}
