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

namespace {

// A text that needs at least width in font: "a"s and spaces, so that it can be cut at a word too.
QString textOfWidth(const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    QString text;
    while (metrics.horizontalAdvance(text) < width)
        text += text.size() % 6 == 5 ? QLatin1Char(' ') : QLatin1Char('a');
    return text;
}

} // namespace

// The label keeps what it needs and the value uses all the width the label leaves, as a long
// display name on the Security page must; when both are long, each gets half.
TEST(PremiumSettingsCard, LabelAndValueShareTheWidthBeforeTheBox) {
    struct Case {
        const char* name;
        double label; // the width each needs, as a share of the room they have together
        double value;
        bool labelWhole;
        bool valueWhole;
        double labelShown; // the share each is cut to, where cut
        double valueShown;
    };
    const Case cases[] = {
        {"long value beside a short label", 0.25, 0.7, true, true, 0, 0},
        {"value longer than the room", 0.25, 1.3, true, false, 0, 0.75},
        {"long label beside a short value", 0.9, 0.2, false, true, 0.8, 0},
        {"both longer than half", 0.8, 0.9, false, false, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardScene scene;
        scene.card->setFixedWidth(620);
        scene.card->setRows({{QStringLiteral("x"), QStringLiteral("x"), nullptr}});
        scene.show();
        QFont labelFont = scene.card->font();
        labelFont.setWeight(QFont::Bold);
        const qreal boxLeft = scene.card->trailingBox(0)->mapTo(scene.card, QPoint(0, 0)).x();
        const qreal textLeft = scene.card->lineWidget(0)->x() + PremiumSettingsCard::kPaddingX;
        const qreal textRight = boxLeft - PremiumSettingsCard::kValueGap;
        const qreal room = textRight - textLeft - PremiumSettingsCard::kLabelGap;
        const QString label = textOfWidth(labelFont, c.label * room);
        const QString value = textOfWidth(scene.card->font(), c.value * room);
        scene.card->setRows({{label, value, nullptr}});

        TextRecorder drawn;
        scene.card->render(&drawn);
        ASSERT_EQ(drawn.runs().size(), 2);
        const TextRecorder::Run& labelRun = drawn.runs()[0];
        const TextRecorder::Run& valueRun = drawn.runs()[1];
        const qreal labelWidth = QFontMetricsF(labelRun.font).horizontalAdvance(labelRun.text);
        const qreal valueWidth = QFontMetricsF(valueRun.font).horizontalAdvance(valueRun.text);
        EXPECT_EQ(labelRun.text == label, c.labelWhole) << labelRun.text.toStdString();
        EXPECT_EQ(valueRun.text == value, c.valueWhole) << valueRun.text.toStdString();
        // A cut text fills its share but for a letter or two and the ellipsis.
        const qreal slack = QFontMetricsF(labelRun.font).horizontalAdvance(QStringLiteral("aa…")) + 1;
        if (!c.labelWhole) {
            EXPECT_LE(labelWidth, c.labelShown * room + 0.5);
            EXPECT_GT(labelWidth, c.labelShown * room - slack);
        }
        if (!c.valueWhole) {
            EXPECT_LE(valueWidth, c.valueShown * room + 0.5);
            EXPECT_GT(valueWidth, c.valueShown * room - slack);
        }
        // Never over one another: the label at the left, the value ending at the box's gap.
        EXPECT_NEAR(labelRun.position.x(), textLeft, 1.0);
        EXPECT_NEAR(valueRun.position.x() + valueWidth, textRight, 1.0);
        EXPECT_LE(labelRun.position.x() + labelWidth + PremiumSettingsCard::kLabelGap,
                  valueRun.position.x() + 0.5);
    }
}
