/*
 * Checks a slider and a switch that report what the user asks for while the page sets what is
 * shown. Slider moves come from keys, a hand-built drag and the accessibility interface, and
 * handlers collect the reports in lists to compare with the expected ones. Values set by the page
 * must not be reported. The drawing tests read pixels at points worked out from the controls' own
 * geometry.
 */
#include "support/ControlScene.h"

#include "api/AppSettings.h"
#include "ui/colour/SystemAppearance.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/PremiumSwitch.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A fixed answer keeps the palette built from settings independent of the machine the test runs
// on.
class FixedAppearance : public SystemAppearance {
public:
    bool prefersLight() const override { return true; }
};

// Where the slider draws the handle for a value.
QPoint pointOf(const PremiumSlider& slider, int value) {
    // The centre of the handle stops half a halo short of each edge, so the halo fits inside the
    // widget at both ends.
    const qreal left = PremiumSlider::kHaloSize / 2;
    const qreal right = slider.width() - PremiumSlider::kHaloSize / 2;
    // The cast to qreal prevents an integer division that would give 0 for every value below the
    // maximum. In the range 50 to 100 the value 94 gives 44 / 50 = 0.88. The maximum must be above
    // the minimum, or this divides by zero.
    const qreal fraction = qreal(value - slider.minimum()) / (slider.maximum() - slider.minimum());
    return QPointF(left + fraction * (right - left), slider.height() / 2.0).toPoint();
}

// Qt reports a move with no changed button, so the held left button goes in the separate buttons
// argument. That is what makes the move part of a drag.
void moveTo(PremiumSlider* slider, QPoint point) {
    QMouseEvent move(QEvent::MouseMove, QPointF(point), slider->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
}

struct SliderScene : ControlScene {
    SliderScene()
        : ControlScene(PremiumPalette::dark()) {
        slider = add(new PremiumSlider);
        slider->setRange(50, 100);
        slider->setShownValue(94);
        slider->setOnChanged([this](int value) { reports.append(value); });
        show(true);
    }
    PremiumSlider* slider;
    QList<int> reports;
};

} // namespace

TEST(PremiumSlider, KeyboardMovesAndReportsEachValue) {
    struct Case {
        Qt::Key key;
        int expected;
    };
    // All keys start from 94. The page keys step by 10, so PageDown gives 84, while PageUp would
    // reach 104 and stops at the maximum of 100.
    const QList<Case> cases{
        {Qt::Key_Left, 93},     {Qt::Key_Right, 95},   {Qt::Key_Down, 93}, {Qt::Key_Up, 95},
        {Qt::Key_PageDown, 84}, {Qt::Key_PageUp, 100}, {Qt::Key_Home, 50}, {Qt::Key_End, 100},
    };
    for (const Case& c : cases) {
        // QTest::toString returns an array the caller must free with delete[], which this
        // unique_ptr does.
        const std::unique_ptr<char[]> keyName(QTest::toString(c.key));
        SCOPED_TRACE(keyName.get());
        SliderScene scene;
        QTest::keyClick(scene.slider, c.key);
        EXPECT_EQ(scene.reports, QList<int>({c.expected}));
    }
    SliderScene atEnd;
    atEnd.slider->setShownValue(100);
    QTest::keyClick(atEnd.slider, Qt::Key_End);
    QTest::keyClick(atEnd.slider, Qt::Key_Right);
    EXPECT_TRUE(atEnd.reports.isEmpty()) << "no change, no report";
}

// A screen reader's value is the user's move, reported like a key press; the wheel over the slider
// changes nothing, as over the select beside it.
TEST(PremiumSlider, ScreenReaderMovesAreReportedTheWheelDoesNothing) {
    QAccessible::setActive(true);
    // Its destructor turns accessibility off again however the test ends.
    const struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } inactive;
    // Builds an action for the table below. The delta counts 120 per notch, so 120 is one notch up
    // and -360 three notches down.
    const auto wheel = [](int delta) {
        return [delta](PremiumSlider* slider) {
            const QPoint at = pointOf(*slider, 94);
            QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(slider, &event);
        };
    };
    const auto screenReader = [](double value) {
        return [value](PremiumSlider* slider) {
            QAccessible::queryAccessibleInterface(slider)->valueInterface()->setCurrentValue(value);
        };
    };
    struct Case {
        const char* name;
        std::function<void(PremiumSlider*)> act;
        QList<int> reports;
        int shown;
    };
    // A value from a screen reader is fitted to the slider before it is reported: 300 becomes the
    // maximum of 100, and 60.5 is rounded to 61. The report and the shown value must agree.
    const Case cases[] = {
        {"wheel up", wheel(120), {}, 94},
        {"wheel down", wheel(-360), {}, 94},
        {"screen reader", screenReader(60), {60}, 60},
        {"screen reader beyond the end", screenReader(300), {100}, 100},
        {"screen reader between steps", screenReader(60.5), {61}, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderScene scene;
        c.act(scene.slider);
        EXPECT_EQ(scene.reports, c.reports);
        EXPECT_EQ(scene.slider->value(), c.shown);
    }
}

// A drag reports every value on its way; the page's value, set meanwhile, shows on release.
TEST(PremiumSlider, DragReportsWhileMovingAndShowsThePagesValueOnRelease) {
    SliderScene scene;
    PremiumSlider* slider = scene.slider;
    // Pressing on the handle where it already stands is not a change, so the reports below start
    // with 93.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 94));
    for (int value : {93, 92, 91, 90}) {
        moveTo(slider, pointOf(*slider, value));
        slider->setShownValue(value + 1); // a reload lagging one step behind
        EXPECT_EQ(slider->sliderPosition(), value) << "the handle stays under the pointer";
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 90));
    EXPECT_EQ(scene.reports, QList<int>({93, 92, 91, 90}));
    // In the last round the pointer was at 90 and the page set 91. The page's value was held back
    // during the drag and wins on release, although the last report was 90.
    EXPECT_EQ(slider->value(), 91);
    slider->setShownValue(90);
    EXPECT_EQ(slider->value(), 90);
}

TEST(PremiumSlider, AStoredValueOutsideTheRangeSitsAtTheNearestEnd) {
    SliderScene scene;
    scene.slider->setShownValue(30);
    EXPECT_EQ(scene.slider->value(), 50);
    scene.slider->setShownValue(500);
    EXPECT_EQ(scene.slider->value(), 100);
    // The page's own calls were clamped to 50 and 100 without a report, so a stored value out of
    // range is not written back as if the user had chosen it.
    EXPECT_TRUE(scene.reports.isEmpty());
}

// In both palettes, and where contrast has turned every surface colour white (light at 80 %):
// the whole track stays visible on its card.
TEST(PremiumSlider, DrawnFromThePaletteAtAnyContrast) {
    AppSettings washedOut = AppSettings::defaults();
    washedOut.theme = QStringLiteral("light");
    washedOut.contrastPercent = 80;
    const PremiumPalette lightest = PremiumPalette::fromSettings(washedOut, FixedAppearance());
    for (const PremiumPalette* palette : {&PremiumPalette::dark(), &PremiumPalette::light(), &lightest}) {
        SCOPED_TRACE(palette->name.toStdString());
        ControlScene scene(*palette);
        auto* slider = scene.add(new PremiumSlider);
        slider->setRange(0, 100);
        slider->setShownValue(50);
        scene.show(true);
        const int mid = slider->height() / 2;
        // The handle is at 50, so value 80 lies on the unfilled part of the track and value 20,
        // used below, on the filled part.
        const int rest = pointOf(*slider, 80).x();
        EXPECT_EQ(scene.pixel(slider, {pointOf(*slider, 20).x(), mid}), qColor(palette->accent))
            << "filled part";
        EXPECT_EQ(scene.pixel(slider, pointOf(*slider, 50)), qColor(palette->accent)) << "handle";
        const QColor track = scene.pixel(slider, {rest, mid});
        const QColor around = scene.pixel(slider, {rest, mid - 8});
        // The track is compared with the pixel 8 rows above it and not with a palette colour,
        // since what matters is that it differs from its surroundings. Lightness runs from 0 to
        // 255.
        EXPECT_GT(std::abs(track.lightness() - around.lightness()), 30) << "the rest of the track stands out";
    }
}

TEST(PremiumSwitch, ReportsTheStateAskedForAndShowsOnlyWhatThePageSets) {
    ControlScene scene(PremiumPalette::dark());
    auto* toggle = scene.add(new PremiumSwitch);
    QList<bool> reports;
    toggle->setOnChanged([&](bool on) { reports.append(on); });
    toggle->setOn(true);
    scene.show(true);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The switch was on, so a click asks for off and reports false, but isOn() stays true until
    // the page calls setOn.
    EXPECT_EQ(reports, QList<bool>({false}));
    EXPECT_TRUE(toggle->isOn()) << "the page decides";
    toggle->setOn(false);
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    // The single new entry comes from the Space key. The setOn(false) before it added none.
    EXPECT_EQ(reports, QList<bool>({false, true}));
}

TEST(PremiumSwitch, OnIsAccentOffIsAHollowTrack) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        ControlScene scene(*palette);
        auto* toggle = scene.add(new PremiumSwitch);
        scene.show(true);
        // The thumb sits at the right end when on, at the left when off.
        const int mid = PremiumSwitch::kHeight / 2;
        toggle->setOn(true);
        const QImage on = toggle->grab().toImage();
        EXPECT_EQ(on.pixelColor(10, mid), qColor(palette->accent));
        EXPECT_EQ(on.pixelColor(PremiumSwitch::kWidth - mid, mid), qColor(palette->panel));
        toggle->setOn(false);
        const QImage off = toggle->grab().toImage();
        EXPECT_EQ(off.pixelColor(PremiumSwitch::kWidth - 10, mid), qColor(palette->control));
        EXPECT_EQ(off.pixelColor(mid, mid), qColor(palette->muted));
        EXPECT_EQ(off.pixelColor(PremiumSwitch::kWidth / 2, 1), qColor(palette->muted));
    }
}

// A screen reader announces what these are and where they stand, not just "button".
TEST(PremiumSwitch, ScreenReadersHearASwitchAndItsState) {
    ControlScene scene(PremiumPalette::dark());
    auto* toggle = scene.add(new PremiumSwitch);
    toggle->setAccessibleName(QStringLiteral("Translucent sidebar"));
    scene.show(true);
    QAccessible::setActive(true);
    // The interface is fetched once, before the state changes, and belongs to Qt, so it is not
    // deleted here. Each state() call below must read the switch afresh.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::CheckBox);
    EXPECT_EQ(node->text(QAccessible::Name), "Translucent sidebar");
    EXPECT_TRUE(node->state().checkable);
    toggle->setOn(true);
    EXPECT_TRUE(node->state().checked);
    toggle->setOn(false);
    EXPECT_FALSE(node->state().checked);
}

TEST(PremiumSlider, ScreenReadersHearASliderAndItsValue) {
    SliderScene scene;
    QAccessible::setActive(true);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(scene.slider);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = node->valueInterface();
    ASSERT_NE(value, nullptr);
    // The screen reader gets the real value and range, 94 within 50 to 100, and not a percentage
    // of the track.
    EXPECT_EQ(value->currentValue().toInt(), 94);
    EXPECT_EQ(value->minimumValue().toInt(), 50);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
}
