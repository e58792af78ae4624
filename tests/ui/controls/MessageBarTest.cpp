/*
 * Exercises the floating message bar in a real window: where it sits, how it paints, and how long
 * it lives. The fixture stacks two widgets in one window, and the tests call MessageBar::show()
 * with one of them and then look for bars among the window's children. Bars are destroyed on their
 * own schedule, so tests that watch for this hold a QPointer or deliver deferred deletions first.
 */
#include "ui/controls/MessageBar.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <QList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class MessageBarTest : public ::testing::Test {
protected:
    // The margins are zero so that the two widgets reach the window's edges. If the window is
    // never exposed, the fatal assertion here keeps the test body from running.
    void SetUp() override {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sidebar = new QWidget);
        layout->addWidget(screen = new QWidget);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Searches the whole window by object name. A bar awaiting deferred deletion is still a child
    // and would be listed.
    QList<MessageBar*> bars() const {
        return window.findChildren<MessageBar*>(QStringLiteral("errorMessageBar"));
    }

    QWidget window;
    // Both widgets belong to the window once the layout has taken them, so these pointers do not
    // own.
    QWidget* sidebar = nullptr;
    QWidget* screen = nullptr;
};

TEST_F(MessageBarTest, FloatsAtTheBottomOfTheScreen) {
    MessageBar* bar = MessageBar::show(screen, QStringLiteral("Wrong password"), QColor(0xB3261E));
    ASSERT_EQ(bars(), QList<MessageBar*>{bar});
    EXPECT_EQ(bar->parentWidget(), &window);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), QStringLiteral("Wrong password"));
    // The bar's geometry is relative to the window, so the screen's rectangle is mapped into the
    // same coordinates before comparing.
    const QRect area(screen->mapTo(&window, QPoint(0, 0)), screen->size());
    EXPECT_TRUE(area.contains(bar->geometry())) << "bar outside the screen";
    EXPECT_GT(bar->geometry().top(), area.center().y());
    // One pixel of tolerance, since centres are whole numbers and an odd width cannot be halved
    // exactly.
    EXPECT_NEAR(bar->geometry().center().x(), area.center().x(), 1);
    EXPECT_TRUE(bar->findChildren<QWidget*>().isEmpty()); // text alone, no action button

    // Stays at the bottom when the window grows.
    window.resize(1000, 900);
    // The layout and the bar react to the resize through events, so the new rectangle is read only
    // after these have run.
    QCoreApplication::processEvents();
    const QRect grown(screen->mapTo(&window, QPoint(0, 0)), screen->size());
    EXPECT_TRUE(grown.contains(bar->geometry()));
    EXPECT_GT(bar->geometry().top(), grown.center().y());
}

TEST_F(MessageBarTest, PaintsTheGivenColourWithReadableText) {
    const QList<std::pair<QColor, bool>> cases{{QColor(0xB3261E), true}, {QColor(0xFFDAD6), false}};
    for (const auto& [colour, lightText] : cases) {
        SCOPED_TRACE(colour.name().toStdString());
        MessageBar* bar = MessageBar::show(screen, QStringLiteral("IIIIIIIIIIIIIIIIIIII"), colour);
        QImage image = bar->grab().toImage();
        // The middle of the left padding is the bar's colour; the corner is rounded off.
        EXPECT_EQ(image.pixelColor(8, image.height() / 2).rgb(), colour.rgb());
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 255);
        bool sawText = false;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, image.height() / 2);
            // The limits exclude the fill itself: the red has a lightness of about 104, below 200,
            // and the pale pink about 234, above 60. Only the text can satisfy them.
            sawText |= lightText ? pixel.lightness() > 200 : pixel.lightness() < 60;
        }
        EXPECT_TRUE(sawText);
    }
}

TEST_F(MessageBarTest, NewMessageReplacesTheShownOne) {
    MessageBar::show(screen, QStringLiteral("first"), Qt::red);
    // Shown from the other widget on purpose: replacement goes by window, not by the widget that
    // reports.
    MessageBar* second = MessageBar::show(sidebar, QStringLiteral("second"), Qt::red);
    // Deferred deletions normally wait for the event loop, which is not running here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(bars(), QList<MessageBar*>{second});
    EXPECT_EQ(second->text(), QStringLiteral("second"));
}

TEST_F(MessageBarTest, GoesAwayByItself) {
    QPointer<MessageBar> bar = MessageBar::show(screen, QStringLiteral("gone soon"), Qt::red, 20ms);
    EXPECT_TRUE(bar->isVisible());
    // The pointer becomes null only when the bar is destroyed, so hiding it would not be enough.
    // The 5000 ms are an upper limit; the wait ends as soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }, 5000));
}

TEST_F(MessageBarTest, OutlivesTheScreenThatReportedIt) {
    QPointer<MessageBar> bar = MessageBar::show(screen, QStringLiteral("page left"), Qt::red);
    // A bar parented to the screen would die here. The resize that follows makes it find its place
    // again without the screen.
    delete screen;
    screen = nullptr;
    window.resize(700, 500);
    QCoreApplication::processEvents();
    ASSERT_FALSE(bar.isNull());
    EXPECT_TRUE(window.rect().contains(bar->geometry()));
}

TEST_F(MessageBarTest, LongTextWraps) {
    MessageBar* shortBar = MessageBar::show(screen, QStringLiteral("short"), Qt::red);
    // Read before the next call, which replaces this bar.
    const int oneLine = shortBar->height();
    // One word of 60 letters without a break, then 80 groups of four letters and a space, so there
    // are plenty of places to wrap.
    MessageBar* longBar = MessageBar::show(
        screen,
        QString(60, QLatin1Char('w')).repeated(1) + QStringLiteral(" ") +
            QString(400, QLatin1Char('x')).replace(QStringLiteral("xxxxx"), QStringLiteral("xxxx ")),
        Qt::red);
    EXPECT_GT(longBar->height(), oneLine);
    // The window is 800 wide, so this is the bar's own limit and not the lack of room.
    EXPECT_LE(longBar->width(), 640);
}

} // namespace
