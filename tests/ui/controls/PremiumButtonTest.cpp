/*
 * Checks a push button's enabled state, spinner, colours, text and focus by running it in a
 * ControlScene. One table of states feeds both the behaviour test and the colour test, and a
 * helper builds the matching button for each row. Text is checked by rendering the button into a
 * TextRecorder, colours by reading pixels back from the shown scene. Widgets are added before the
 * scene is shown, and sizes, pixels and focus are read only after that.
 */
#include "support/ControlScene.h"
#include "support/TextRecorder.h"

#include "ui/controls/PremiumButton.h"
#include "ui/controls/ProgressSpinner.h"
#include "ui/icons/MaterialIcons.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ButtonCase {
    const char* name;
    bool withAction;
    bool busy;
    bool enabled;
    bool spinner;
};

// In every row enabled equals withAction and not busy, and spinner equals busy, so a missing
// action disables the button without showing a spinner. RedrawsInANewTheme picks kStates[3] by
// position and needs the enabled row there.
const ButtonCase kStates[] = {
    {"busy with an action", true, true, false, true},
    {"busy without an action", false, true, false, true},
    {"idle without an action", false, false, false, false},
    {"idle with an action", true, false, true, false},
};

// The press handler keeps the raw presses pointer, so the counter must outlive the button. The
// callers declare it before the scene for that reason.
PremiumButton* makeButton(const ButtonCase& c, int* presses) {
    auto* button = new PremiumButton;
    button->setObjectName(QStringLiteral("switchButton"));
    button->setIcon(QStringLiteral("swap_horiz"));
    button->setLabel(QStringLiteral("Switch Account"));
    if (c.withAction)
        button->setOnPressed([presses] { ++*presses; });
    button->setBusy(c.busy);
    return button;
}

} // namespace

TEST(PremiumButton, StateFollowsActionAndBusy) {
    for (const ButtonCase& c : kStates) {
        SCOPED_TRACE(c.name);
        int presses = 0;
        ControlScene scene(PremiumPalette::dark());
        PremiumButton* button = scene.add(makeButton(c, &presses));
        scene.show();
        ASSERT_EQ(scene.scope.findChild<PremiumButton*>(QStringLiteral("switchButton")), button);
        EXPECT_EQ(button->height(), 42);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(button->spinner()->isVisible(), c.spinner);
        if (c.spinner) {
            EXPECT_EQ(button->spinner()->size(), QSize(16, 16));
            EXPECT_EQ(button->spinner()->strokeWidth(), 2);
        }

        // The glyph is drawn exactly when the spinner is not.
        TextRecorder drawn;
        // Passing only DrawWindowBackground drops the default DrawChildren flag, so child widgets
        // stay out and the recorder holds just what the button paints itself.
        button->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // Without the icon font no glyph is expected in any state, so the test also holds where
        // the font did not load.
        EXPECT_EQ(drawn.find(QStringLiteral("swap_horiz")) != nullptr,
                  !c.spinner && MaterialIcons::available(IconStyle::Rounded));
        EXPECT_NE(drawn.find(QStringLiteral("Switch Account")), nullptr);

        // Mouse, Space and Enter each press once, and only an enabled button.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(presses, c.enabled ? 1 : 0);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        // The count runs on from the mouse click above: 1 click + Space + Return = 3. A disabled
        // button stays at 0 throughout.
        EXPECT_EQ(presses, c.enabled ? 3 : 0);
    }
}

TEST(PremiumButton, FillAndInkPerStateInBothPalettes) {
    for (const PremiumPalette* palette : kBothPalettes) {
        for (const ButtonCase& c : kStates) {
            SCOPED_TRACE(palette->name.toStdString() + " " + c.name);
            int presses = 0;
            ControlScene scene(*palette);
            PremiumButton* button = scene.add(makeButton(c, &presses));
            scene.show();
            const QColor fill = qColor(c.enabled ? palette->control : palette->highlight);
            const QColor ink = qColor(c.enabled ? palette->text : palette->muted);
            const QColor otherInk = qColor(c.enabled ? palette->muted : palette->text);
            // Row 4 at mid-width lies below the border, which is row 0, and above the label in a
            // button 42 high, so the pixel is plain fill.
            EXPECT_TRUE(sameColour(scene.pixel(button, QPoint(button->width() / 2, 4)), fill));
            EXPECT_TRUE(
                sameColour(scene.pixel(button, QPoint(button->width() / 2, 0)), qColor(palette->border)));
            // The label's strokes carry the state's ink and never the other one.
            EXPECT_GT(scene.count(button, ink), 10);
            EXPECT_EQ(scene.count(button, otherInk), 0);
        }
    }
}

// The button is never shown and no events are processed between the calls, so each setter must
// update the enabled state before it returns.
TEST(PremiumButton, NewInputsTakeEffectAtOnce) {
    int presses = 0;
    PremiumButton button;
    button.setOnPressed([&] { ++presses; });
    EXPECT_TRUE(button.isEnabled());
    button.setBusy(true);
    EXPECT_FALSE(button.isEnabled());
    button.setBusy(false);
    // An empty function takes the action away, which disables the button although it is no longer
    // busy. The click() below then does nothing, as Qt ignores it on a disabled button.
    button.setOnPressed({});
    EXPECT_FALSE(button.isEnabled());
    button.click();
    EXPECT_EQ(presses, 0);
}

TEST(PremiumButton, LongLabelIsElidedInsideTheButton) {
    ControlScene scene(PremiumPalette::light());
    auto* button = new PremiumButton;
    button->setLabel(QStringLiteral("A label much longer than the button is wide"));
    button->setIcon(QStringLiteral("refresh"));
    button->setFixedWidth(160);
    scene.layout->addWidget(button, 0, Qt::AlignLeft);
    scene.show();
    TextRecorder drawn;
    button->render(&drawn);
    const TextRecorder::Run* label = nullptr;
    // The elided text no longer equals the full label, so its run is found by its first two
    // characters. The icon's run, "refresh", cannot match.
    for (const TextRecorder::Run& run : drawn.runs()) {
        if (run.text.startsWith(QStringLiteral("A ")))
            label = &run;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text.endsWith(QChar(0x2026)));
    // The right end of the text is its start plus its advance, and it must stay left of the right
    // padding. The extra 0.5 allows for fractional font metrics.
    EXPECT_LE(label->position.x() + QFontMetricsF(label->font).horizontalAdvance(label->text),
              160 - PremiumButton::kPaddingX + 0.5);
}

TEST(PremiumButton, RedrawsInANewTheme) {
    int presses = 0;
    ControlScene scene(PremiumPalette::dark());
    PremiumButton* button = scene.add(makeButton(kStates[3], &presses));
    scene.show();
    // Only the scope gets the new theme. The button itself is not touched again, so it must pick
    // up the light colours on its own.
    scene.scope.setTheme(buildTheme(PremiumPalette::light()));
    const QPoint inside(button->width() / 2, 4);
    EXPECT_TRUE(sameColour(scene.pixel(button, inside), qColor(PremiumPalette::light().control)));
    EXPECT_GT(scene.count(button, qColor(PremiumPalette::light().text)), 10);
}

// A busy button cannot hold the focus; it must not hand it to the next control as a Tab would
// (which would draw that one's focus mark), and takes it back once it can be pressed again.
TEST(PremiumButton, FocusWaitsNearbyWhileBusy) {
    ControlScene scene(PremiumPalette::dark());
    auto* other = scene.add(new PremiumButton);
    other->setLabel(QStringLiteral("Other"));
    // The action keeps this button enabled and so able to take the focus. Without it the check
    // that it does not get the focus would pass for the wrong reason.
    other->setOnPressed([] {});
    auto* button = scene.add(new PremiumButton);
    button->setLabel(QStringLiteral("Switch Account"));
    button->setOnPressed([] {});
    scene.show(true);
    scene.scope.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks below would fail before
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.scope));
    for (const Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::TabFocusReason}) {
        SCOPED_TRACE(int(reason));
        button->setFocus(reason);
        ASSERT_TRUE(button->hasFocus());
        button->setBusy(true);
        EXPECT_FALSE(other->hasFocus());
        // The parent holds the focus while the button is disabled. Each round ends with the focus
        // back on the button and busy off, so the second reason starts from the same state.
        EXPECT_TRUE(button->parentWidget()->hasFocus());
        button->setBusy(false);
        EXPECT_TRUE(button->hasFocus());
    }
}
