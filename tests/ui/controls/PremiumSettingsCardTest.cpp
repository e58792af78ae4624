#include "support/ControlScene.h"
#include "support/TextRecorder.h"

#include "ui/controls/PremiumSettingsCard.h"

#include <QPointer>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

struct CardScene : ControlScene {
    explicit CardScene(const PremiumPalette& palette = PremiumPalette::dark())
        : ControlScene(palette, {800, 400}) {
        card = new PremiumSettingsCard(palette);
        card->setFixedWidth(720);
        layout->addWidget(card, 0, Qt::AlignLeft);
    }

    PremiumSettingsCard* card;
};

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(PremiumSettingsCard, LinesAreExactly66HighWithA230WideBox) {
    CardScene scene;
    auto* slider = new QSlider(Qt::Horizontal);
    scene.card->setRows({{QStringLiteral("Display name"), QStringLiteral("Alice"), nullptr},
                         {QStringLiteral("Window transparency"), QStringLiteral("94%"), slider},
                         {QStringLiteral("Access"), QString(), nullptr}});
    scene.show();
    ASSERT_EQ(scene.card->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene.card->lineWidget(i)->height(), 66);
        EXPECT_EQ(scene.card->lineWidget(i)->y(), 1 + 66 * i);
        EXPECT_EQ(scene.card->trailingBox(i)->width(), 230);
    }
    // Only as tall as its lines: the top border and three lines, the last divider on the border.
    EXPECT_EQ(scene.card->height(), 1 + 3 * 66);
    EXPECT_EQ(slider->parentWidget(), scene.card->trailingBox(1));
    EXPECT_EQ(slider->width(), 230);
    // The box sits at the line's right end, inside its padding.
    const QRect box = scene.card->trailingBox(0)->geometry();
    EXPECT_EQ(box.right(), scene.card->lineWidget(0)->width() - 1 - PremiumSettingsCard::kPaddingX);
}

TEST(PremiumSettingsCard, WithoutRowsItIsAnEmptyPanel) {
    CardScene scene;
    scene.card->setRows({});
    scene.show();
    EXPECT_EQ(scene.card->rowCount(), 0);
    EXPECT_EQ(scene.card->height(), 2);
    TextRecorder drawn;
    scene.card->render(&drawn);
    EXPECT_TRUE(drawn.runs().isEmpty());
}

TEST(PremiumSettingsCard, DividersAndTextsInBothPalettes) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        CardScene scene(*palette);
        scene.card->setRows({{QStringLiteral("Theme"), QStringLiteral("dark"), nullptr},
                             {QStringLiteral("Contrast"), QStringLiteral("100%"), nullptr}});
        scene.show();
        for (int i = 0; i < 2; ++i) {
            const int bottom = scene.card->lineWidget(i)->geometry().bottom();
            EXPECT_TRUE(sameColour(scene.pixel(scene.card, {360, bottom}), qColor(palette->border))) << i;
            EXPECT_TRUE(sameColour(scene.pixel(scene.card, {360, bottom - 1}), qColor(palette->panel))) << i;
        }
        TextRecorder drawn;
        scene.card->render(&drawn);
        ASSERT_EQ(drawn.texts(), (QStringList{QStringLiteral("Theme"), QStringLiteral("dark"),
                                              QStringLiteral("Contrast"), QStringLiteral("100%")}));
        const TextRecorder::Run& label = drawn.runs()[0];
        const TextRecorder::Run& value = drawn.runs()[1];
        EXPECT_EQ(label.color, qColor(palette->text));
        EXPECT_EQ(label.font.weight(), QFont::Bold);
        EXPECT_EQ(value.color, qColor(palette->muted));
        EXPECT_NEAR(label.position.x(), 1 + PremiumSettingsCard::kPaddingX, 1.0);
        // The value ends a small gap before the box.
        const qreal valueEnd = value.position.x() + QFontMetricsF(value.font).horizontalAdvance(value.text);
        const int boxLeft = scene.card->trailingBox(0)->mapTo(scene.card, QPoint(0, 0)).x();
        EXPECT_NEAR(valueEnd, boxLeft - PremiumSettingsCard::kValueGap, 1.0);
    }
}

TEST(PremiumSettingsCard, RedrawKeepsLinesAndTrailingControls) {
    CardScene scene;
    auto* slider = new QSlider(Qt::Horizontal);
    auto* other = new QSlider(Qt::Horizontal);
    scene.card->setRows({{QStringLiteral("Opacity"), QStringLiteral("94%"), slider},
                         {QStringLiteral("Contrast"), QStringLiteral("100%"), other}});
    scene.show();
    QWidget* firstLine = scene.card->lineWidget(0);
    QPointer<QSlider> dragged(slider);

    // The same count: same line widgets, same controls, new texts.
    scene.card->setRows({{QStringLiteral("Opacity"), QStringLiteral("93%"), slider},
                         {QStringLiteral("Contrast"), QStringLiteral("101%"), other}});
    flushDeletes();
    EXPECT_EQ(scene.card->lineWidget(0), firstLine);
    EXPECT_EQ(dragged, slider);
    EXPECT_EQ(scene.card->row(0).value, QStringLiteral("93%"));

    // A control replaced by another is deleted; one moved to another line lives on there.
    QPointer<QSlider> replaced(other);
    auto* fresh = new QSlider(Qt::Horizontal);
    scene.card->setRows({{QStringLiteral("Opacity"), QStringLiteral("93%"), fresh},
                         {QStringLiteral("Contrast"), QStringLiteral("101%"), slider}});
    flushDeletes();
    EXPECT_TRUE(replaced.isNull());
    ASSERT_FALSE(dragged.isNull());
    EXPECT_EQ(slider->parentWidget(), scene.card->trailingBox(1));
    EXPECT_EQ(fresh->parentWidget(), scene.card->trailingBox(0));

    // Fewer lines: the surplus goes, the kept control survives.
    scene.card->setRows({{QStringLiteral("Contrast"), QStringLiteral("101%"), slider}});
    flushDeletes();
    EXPECT_EQ(scene.card->rowCount(), 1);
    ASSERT_FALSE(dragged.isNull());
    EXPECT_EQ(slider->parentWidget(), scene.card->trailingBox(0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(slider->isVisible());
    EXPECT_EQ(scene.card->height(), 1 + 66);
}

TEST(PremiumSettingsCard, AControlMayRedrawTheCardFromItsOwnSignal) {
    CardScene scene;
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    scene.card->setRows({{QStringLiteral("Opacity"), QStringLiteral("0%"), slider}});
    scene.show();
    // A page that rebuilds its rows with a new control while the old one is being dragged.
    QObject::connect(slider, &QSlider::valueChanged, scene.card, [&](int value) {
        scene.card->setRows(
            {{QStringLiteral("Opacity"), QString::number(value) + '%', new QSlider(Qt::Horizontal)}});
    });
    slider->setValue(40);
    EXPECT_EQ(scene.card->row(0).value, QStringLiteral("40%"));
    flushDeletes();
    EXPECT_EQ(scene.card->rowCount(), 1);
}
