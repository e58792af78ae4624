/*
 * Drives the window's header bar, navigation rail and edge grips as real Qt widgets, with
 * simulated clicks, drags and keys, and checks geometry, colours and reported actions. The header
 * acts on a fake window control, whose fields show what was asked of it. Expected colours are
 * taken from the palettes, so a changed palette does not break the tests, while sizes and
 * positions are fixed numbers. Animation, window activation and state changes need the event loop,
 * so those tests wait or process events before they check.
 */
#include "ui/chrome/AppHeader.h"
#include "ui/chrome/HeaderIconButton.h"
#include "ui/chrome/HeaderWindowButton.h"
#include "ui/chrome/NavItem.h"
#include "ui/chrome/NavigationRailPremium.h"
#include "ui/chrome/WindowEdgeGrips.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "support/FakeWindowControl.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const PremiumPalette& paletteNamed(bool dark) {
    return dark ? PremiumPalette::dark() : PremiumPalette::light();
}

// A header inside a theme scope of the given palette.
struct Header {
    // The callback captures this, so a Header must stay where it was built. The window is declared
    // before the scope and is therefore destroyed after it, so the control that the header's
    // buttons act on outlives the scope.
    explicit Header(bool dark = true)
        : scope(buildTheme(paletteNamed(dark))) {
        header = new AppHeader(window, &scope);
        header->setPremiumPalette(paletteNamed(dark));
        header->setOnToggleSidebar([this] { ++toggles; });
        scope.resize(1000, 42);
        header->resize(1000, 42);
        scope.show();
    }
    // Searches by object name through all levels below the header. It gives null when the name or
    // the type does not match, and the tests use the result unchecked.
    template <typename T = QWidget> T* find(const char* name) const {
        return header->findChild<T*>(QString::fromLatin1(name));
    }

    FakeWindowControl window;
    ThemeScope scope;
    AppHeader* header;
    int toggles = 0;
};

// Presses at the widget's centre, moves 40 right and 10 down, and releases there. The move is
// built by hand so that it reports the left button as held; its own button is NoButton, as in Qt's
// real move events.
void drag(QWidget* widget) {
    const QPoint start(widget->width() / 2, widget->height() / 2);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 10)),
                     QPointF(widget->mapToGlobal(start + QPoint(40, 10))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 10));
}

} // namespace

TEST(AppHeader, LaysOutTheBarAndItsButtons) {
    Header h;
    EXPECT_EQ(h.header->height(), 42);
    EXPECT_EQ(h.find("captionLabel")->property("text").toString(), "Tarvik Client");
    EXPECT_EQ(h.find("sidebarToggleButton")->size(), QSize(28, 28));
    for (const char* name : {"minimizeButton", "maximizeButton", "closeButton"}) {
        EXPECT_EQ(h.find(name)->size(), QSize(46, 42)) << name;
        EXPECT_TRUE(h.find(name)->toolTip().isEmpty()) << name;
    }
    EXPECT_EQ(h.find<HeaderWindowButton>("minimizeButton")->glyph(), "remove");
    EXPECT_EQ(h.find<HeaderWindowButton>("maximizeButton")->glyph(), "crop_square");
    EXPECT_EQ(h.find<HeaderWindowButton>("closeButton")->glyph(), "close");
    EXPECT_EQ(h.find("sidebarToggleButton")->x(), 12);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: a margin of 12 in
    // a width of 1000 puts it at 987.
    EXPECT_EQ(h.find("closeButton")->geometry().right(), 1000 - 12 - 1);
    // Grabbing renders the header, so this checks the painted background and not just a stored
    // colour.
    EXPECT_EQ(h.header->grab().toImage().pixelColor(300, 20),
              QColor::fromRgba(PremiumPalette::dark().background));
}

TEST(AppHeader, ToggleSwitchesIconAndTooltip) {
    Header h;
    auto* toggle = h.find<HeaderIconButton>("sidebarToggleButton");
    EXPECT_EQ(toggle->assetPath(), "assets/icons/panel-left-close.svg");
    EXPECT_EQ(toggle->toolTip(), "Hide sidebar");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(h.toggles, 1);
    // The click is only counted by the callback. The test then passes the new state to the header
    // itself, as the owner of the sidebar would, and looks for the other icon and tooltip.
    h.header->setSidebarVisible(false);
    EXPECT_EQ(toggle->assetPath(), "assets/icons/panel-left-open.svg");
    EXPECT_EQ(toggle->toolTip(), "Show sidebar");
}

TEST(AppHeader, WindowButtonsAct) {
    Header h;
    QTest::mouseClick(h.find<QAbstractButton>("minimizeButton"), Qt::LeftButton);
    EXPECT_TRUE(h.window.minimized);

    // The middle button restores a maximised window and maximises a normal one; its glyph stays.
    QTest::mouseClick(h.find<QAbstractButton>("maximizeButton"), Qt::LeftButton);
    EXPECT_TRUE(h.window.maximized);
    QTest::mouseClick(h.find<QAbstractButton>("maximizeButton"), Qt::LeftButton);
    EXPECT_FALSE(h.window.maximized);
    EXPECT_EQ(h.find<HeaderWindowButton>("maximizeButton")->glyph(), "crop_square");

    QTest::mouseClick(h.find<QAbstractButton>("closeButton"), Qt::LeftButton);
    EXPECT_TRUE(h.window.closed);
}

TEST(AppHeader, DoubleClickOnTheBarTogglesMaximised) {
    Header h;
    // The first double-click lands on the caption and the second on the bar itself. Together they
    // maximise and restore, which shows that both places react.
    QTest::mouseDClick(h.find("captionLabel"), Qt::LeftButton);
    EXPECT_TRUE(h.window.maximized);
    QTest::mouseDClick(h.header, Qt::LeftButton, Qt::NoModifier, QPoint(500, 20));
    EXPECT_FALSE(h.window.maximized);
}

TEST(AppHeader, DraggingMovesTheWindowUnlessFullScreen) {
    // The empty name stands for the header itself. Each target gets a fresh Header, so the count
    // of moves starts at 0 every time.
    for (const char* target : {"", "captionLabel", "closeButton"}) {
        Header h;
        QWidget* widget = *target ? h.find(target) : h.header;
        drag(widget);
        EXPECT_EQ(h.window.moves, 1) << target;
        EXPECT_FALSE(h.window.closed) << "a drag that starts on a button is not a click";
    }
    Header fullScreen;
    // The same drag as above, with only the fake's full-screen flag changed, must ask for no move.
    fullScreen.window.fullScreen = true;
    drag(fullScreen.header);
    EXPECT_EQ(fullScreen.window.moves, 0);
}

// The parameter picks the palette: true for dark, false for light.
class WindowButtonColours : public ::testing::TestWithParam<bool> {};

TEST_P(WindowButtonColours, CloseIsDrawnInDanger) {
    const PremiumPalette& palette = paletteNamed(GetParam());
    ThemeScope scope(buildTheme(palette));
    // Apart from the glyph, the two buttons differ only in the third argument, which here selects
    // the danger colours over the muted and highlight ones.
    HeaderWindowButton close("close", {}, true, &scope);
    HeaderWindowButton other("remove", {}, false, &scope);
    EXPECT_EQ(close.glyphColor(), QColor::fromRgba(palette.danger));
    EXPECT_EQ(close.hoverColor(), QColor::fromRgba(PremiumPalette::withAlpha(palette.danger, 0.16)));
    // An alpha of 0.16 is 0.16 * 255 = 40.8, rounded to 41, or 0x29.
    EXPECT_EQ(close.hoverColor().alpha(), 0x29);
    EXPECT_EQ(other.glyphColor(), QColor::fromRgba(palette.muted));
    EXPECT_EQ(other.hoverColor(), QColor::fromRgba(palette.highlight));
}

INSTANTIATE_TEST_SUITE_P(Palettes, WindowButtonColours, ::testing::Values(true, false));

TEST(HeaderIconButton, TintKeepsTheShapeAndReplacesTheColour) {
    const QColor muted = QColor::fromRgba(PremiumPalette::light().muted);
    const QImage icon =
        HeaderIconButton::tintedIcon("assets/icons/panel-left-close.svg", muted, QSize(17, 17), 1.0);
    // Only fully opaque and fully transparent pixels are counted. Those in between, on smoothed
    // edges, are passed over, since rounding at partial alpha can shift their colour slightly.
    int opaque = 0, transparent = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(pixel.rgb(), muted.rgb());
            } else if (pixel.alpha() == 0) {
                ++transparent;
            }
        }
    }
    // Both limits matter: a blank image would fail the first and a solid block of colour the
    // second.
    EXPECT_GT(opaque, 10);
    EXPECT_GT(transparent, 10);
}

// One state of the rail and the labels it should show, from top to bottom, with Logout last when
// there is one.
struct RailCase {
    bool loggedIn;
    int selected;
    QStringList labels; // "*" marks the one drawn selected
};

class RailEntries : public ::testing::TestWithParam<RailCase> {};

TEST_P(RailEntries, FollowLoginAndSelection) {
    const RailCase& c = GetParam();
    NavigationRailPremium rail;
    rail.setLoggedIn(c.loggedIn);
    rail.setSelectedIndex(c.selected);
    rail.resize(274, 700);
    rail.show();
    QStringList labels;
    for (NavItem* item : rail.entries()) {
        labels.append(item->label() + (item->isSelected() ? "*" : ""));
    }
    // There is no logout entry while logged out, so the first case expects Login alone. When
    // present it is kept apart from entries(), and is added here to compare everything in one
    // list.
    if (NavItem* logout = rail.logoutEntry()) {
        labels.append(logout->label() + (logout->isSelected() ? "*" : ""));
        EXPECT_GT(logout->y(), rail.entries().last()->y() + 200) << "Logout sits at the bottom";
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(rail.width(), 274);
    // The first entry has 18 pixels on either side, 274 - 36 = 238 wide, and starts 34 from the
    // top, logged in or not.
    EXPECT_EQ(rail.entries().first()->geometry(), QRect(18, 34, 274 - 36, NavItem::kHeight));
}

// Index 0 means Login when logged out and Security when logged in, so the selection is read
// against the entries of the current state.
INSTANTIATE_TEST_SUITE_P(
    States, RailEntries,
    ::testing::Values(RailCase{false, 0, {"Login*"}},
                      RailCase{true, 0, {"Security*", "Accounts", "Chat", "Settings", "Logout"}},
                      RailCase{true, 2, {"Security", "Accounts", "Chat*", "Settings", "Logout"}},
                      RailCase{true, 3, {"Security", "Accounts", "Chat", "Settings*", "Logout"}}));

TEST(Rail, TapsReportTheIndexAndTheLogout) {
    NavigationRailPremium rail;
    QList<int> selected;
    int logouts = 0;
    rail.setOnSelect([&](int index) { selected.append(index); });
    rail.setOnLogout([&] { ++logouts; });
    rail.setLoggedIn(true);
    rail.resize(274, 700);
    rail.show();
    // Chat is clicked before Security, so the reported indices must come as 2, then 0. Logout has
    // a callback of its own and must add no index to the list.
    QTest::mouseClick(rail.findChild<QAbstractButton*>("navChatItem"), Qt::LeftButton);
    QTest::mouseClick(rail.findChild<QAbstractButton*>("navSecurityItem"), Qt::LeftButton);
    QTest::mouseClick(rail.findChild<QAbstractButton*>("navLogoutItem"), Qt::LeftButton);
    EXPECT_EQ(selected, QList<int>({2, 0}));
    EXPECT_EQ(logouts, 1);
}

TEST(Rail, TranslucencyIsBackgroundAtAlpha078) {
    for (bool dark : {true, false}) {
        NavigationRailPremium rail;
        rail.setPremiumPalette(paletteNamed(dark));
        rail.setTranslucent(true);
        // An alpha of 0.78 is 0.78 * 255 = 198.9, rounded to 199, or 0xC7.
        EXPECT_EQ(rail.fillColor().alpha(), 0xC7);
        // rgb() leaves the alpha out, so translucency must not alter the colour itself.
        EXPECT_EQ(rail.fillColor().rgb(), QColor::fromRgba(paletteNamed(dark).background).rgb());
        rail.setTranslucent(false);
        EXPECT_EQ(rail.fillColor(), QColor::fromRgba(paletteNamed(dark).background));
    }
}

TEST(NavItem, FillFadesInWhenSelected) {
    NavItem item("chat", "Chat");
    item.resize(238, NavItem::kHeight);
    item.show();
    EXPECT_EQ(item.fillLevel(), 0.0);
    item.setSelected(true);
    // Read before the event loop has run again, so the animation cannot have finished yet.
    EXPECT_LT(item.fillLevel(), 1.0) << "the change is animated, not immediate";
    // The wait runs the event loop for up to 2000 ms. The level must land on exactly 1.0, not
    // merely near it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.fillLevel() == 1.0; }, 2000));
    const QImage selected = item.grab().toImage();
    // The item has no ThemeScope around it here and is expected to paint with the dark palette.
    // The pixel lies half-way across, close to the top edge.
    EXPECT_EQ(selected.pixelColor(120, 2), QColor::fromRgba(PremiumPalette::dark().highlight));
    item.setSelected(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.fillLevel() == 0.0; }, 2000));
}

// Keyboard users must see which entry has the focus; a click leaves no ring behind.
TEST(NavItem, KeyboardFocusIsMarked) {
    const Theme theme = buildTheme(PremiumPalette::dark());
    ThemeScope scope(theme);
    auto* first = new NavItem("chat", "Chat", &scope);
    auto* second = new NavItem("settings", "Settings", &scope);
    first->setGeometry(0, 0, 238, NavItem::kHeight);
    second->setGeometry(0, 60, 238, NavItem::kHeight);
    scope.resize(238, 120);
    scope.show();
    scope.activateWindow();
    // A widget has the focus only inside the active window, so every hasFocus() check below
    // depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scope));
    // One pixel in from the left edge at half height, where the ring is looked for in all the
    // grabs below.
    const QPoint edge(1, NavItem::kHeight / 2);
    const QColor ring = qColor(theme.scheme.primary);

    second->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_NE(second->grab().toImage().pixelColor(edge), ring);
    // Focus goes back to the first entry so that Tab can carry it to the second. The same widget
    // is thus seen focused by mouse without the ring and by keyboard with it.
    first->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(second->grab().toImage().pixelColor(edge), ring);
    EXPECT_NE(first->grab().toImage().pixelColor(edge), ring);
}

TEST(WindowEdgeGrips, CoverTheEdgesOfANormalWindowOnly) {
    QWidget window;
    window.resize(1000, 700);
    WindowEdgeGrips grips(&window);
    window.show();
    const QList<QWidget*> all = grips.grips();
    // Asserted, not just expected, because the list is indexed up to 7 below.
    ASSERT_EQ(all.size(), 8);
    // The grips are 5 thick, and the sides leave the corners free: 700 - 2 * 5 = 690, starting at
    // 5. The order in the list counts too: left is 0, right is 1 and the bottom right corner is 7.
    EXPECT_EQ(all[0]->geometry(), QRect(0, 5, 5, 690));
    EXPECT_EQ(all[1]->geometry(), QRect(995, 5, 5, 690));
    EXPECT_EQ(all[7]->geometry(), QRect(995, 695, 5, 5));
    EXPECT_TRUE(all[0]->isVisible());
    window.setWindowState(Qt::WindowMaximized);
    // Lets any pending events about the new window state be handled before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(all[0]->isVisible());
}
