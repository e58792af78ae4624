#include "desktop/WindowFrameHitTest.h"
#include "ui/chrome/AppHeader.h"

#include "support/FakeWindowControl.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Part = WindowFrameHitTest::Part;

constexpr int kBorder = 5;

// The window as the shell lays it out: the title bar above a page.
struct FramedWindow {
    explicit FramedWindow(Qt::WindowStates state) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = new AppHeader(control, &window);
        column->addWidget(header);
        column->addWidget(new QWidget, 1);
        window.resize(1000, 700);
        window.setWindowState(state);
        window.show();
        hitTest.setTitleBar(control.titleBar, control.maximizeButton);
    }

    // A point given from the far edges where a coordinate is negative: -3 is three pixels in from
    // the right or the bottom, whatever size the window system gave the window.
    QPoint at(QPoint pos) const {
        return {pos.x() < 0 ? window.width() + pos.x() : pos.x(),
                pos.y() < 0 ? window.height() + pos.y() : pos.y()};
    }

    QPoint centreOf(const char* name) const {
        auto* child = header->findChild<QWidget*>(QString::fromLatin1(name));
        return child ? child->mapTo(&window, child->rect().center()) : QPoint(-1, -1);
    }

    FakeWindowControl control;
    QWidget window;
    AppHeader* header = nullptr;
    WindowFrameHitTest hitTest{&window};
};

struct Point {
    const char* where;
    QPoint pos;        // see FramedWindow::at
    const char* child; // the centre of this title bar child instead, when set
    Part normal;
    Part maximized;
};

} // namespace

// Readable failures.
void PrintTo(Part part, std::ostream* out) {
    static const char* const names[] = {"Client",   "Caption",    "MaximizeButton", "Left",
                                        "Right",    "Top",        "Bottom",         "TopLeft",
                                        "TopRight", "BottomLeft", "BottomRight"};
    *out << names[static_cast<int>(part)];
}

TEST(WindowFrameHitTest, NamesEachPartOfTheWindow) {
    const Point points[] = {
        {"left edge", {2, 350}, nullptr, Part::Left, Part::Client},
        {"left edge, its last pixel", {kBorder - 1, 350}, nullptr, Part::Left, Part::Client},
        {"just past the left edge", {kBorder, 350}, nullptr, Part::Client, Part::Client},
        {"right edge", {-3, 350}, nullptr, Part::Right, Part::Client},
        {"right edge, its last pixel", {-kBorder, 350}, nullptr, Part::Right, Part::Client},
        {"just past the right edge", {-kBorder - 1, 350}, nullptr, Part::Client, Part::Client},
        {"top edge over the empty bar", {500, 2}, nullptr, Part::Top, Part::Caption},
        {"just below the top edge", {500, kBorder}, nullptr, Part::Caption, Part::Caption},
        {"bottom edge", {500, -3}, nullptr, Part::Bottom, Part::Client},
        {"just above the bottom edge", {500, -kBorder - 1}, nullptr, Part::Client, Part::Client},
        {"top-left corner", {2, 2}, nullptr, Part::TopLeft, Part::Caption},
        {"top-left corner, along the top", {8, 1}, nullptr, Part::TopLeft, Part::Caption},
        {"top-right corner, beside the close button", {-3, 2}, nullptr, Part::TopRight, Part::Caption},
        {"bottom-left corner", {2, -3}, nullptr, Part::BottomLeft, Part::Client},
        {"bottom-right corner", {-3, -3}, nullptr, Part::BottomRight, Part::Client},
        {"empty title bar", {500, 21}, nullptr, Part::Caption, Part::Caption},
        {"caption", {}, "captionLabel", Part::Caption, Part::Caption},
        {"maximise button", {}, "maximizeButton", Part::MaximizeButton, Part::MaximizeButton},
        {"minimise button", {}, "minimizeButton", Part::Client, Part::Client},
        {"close button", {}, "closeButton", Part::Client, Part::Client},
        {"sidebar toggle", {}, "sidebarToggleButton", Part::Client, Part::Client},
        {"page", {500, 400}, nullptr, Part::Client, Part::Client},
    };
    for (const Qt::WindowStates state :
         {Qt::WindowStates(Qt::WindowNoState), Qt::WindowStates(Qt::WindowMaximized)}) {
        FramedWindow framed(state);
        // The window system's answer to the state, its size included, before any point is asked.
        QCoreApplication::processEvents();
        ASSERT_EQ(framed.control.titleBar, framed.header);
        for (const Point& point : points) {
            SCOPED_TRACE(std::string(point.where) + (state == Qt::WindowMaximized ? ", maximised" : ""));
            const QPoint pos = point.child ? framed.centreOf(point.child) : framed.at(point.pos);
            const Part expected = state == Qt::WindowMaximized ? point.maximized : point.normal;
            EXPECT_EQ(framed.hitTest.partAt(pos, kBorder), expected);
        }
    }
}

TEST(WindowFrameHitTest, FullScreenIsAllTheWindowsOwn) {
    FramedWindow framed(Qt::WindowFullScreen);
    for (const QPoint pos : {QPoint(2, 350), QPoint(500, 21), framed.centreOf("maximizeButton")}) {
        EXPECT_EQ(framed.hitTest.partAt(pos, kBorder), Part::Client);
    }
}

// Maximised on a monitor without a taskbar, the window covers the whole monitor, and Qt on Windows
// reports it full screen as well: it keeps its title bar all the same.
TEST(WindowFrameHitTest, AMaximisedWindowThatCoversItsMonitorKeepsItsTitleBar) {
    FramedWindow framed(Qt::WindowMaximized | Qt::WindowFullScreen);
    QCoreApplication::processEvents();
    EXPECT_EQ(framed.hitTest.partAt(QPoint(500, 21), kBorder), Part::Caption);
    EXPECT_EQ(framed.hitTest.partAt(framed.centreOf("maximizeButton"), kBorder), Part::MaximizeButton);
    EXPECT_EQ(framed.hitTest.partAt(QPoint(2, 350), kBorder), Part::Client)
        << "no resize edge while maximised";
}

TEST(WindowFrameHitTest, WithoutATitleBarOnlyTheEdgesAreFrame) {
    FramedWindow framed(Qt::WindowNoState);
    framed.hitTest.setTitleBar(nullptr, nullptr);
    EXPECT_EQ(framed.hitTest.partAt(QPoint(500, 21), kBorder), Part::Client);
    EXPECT_EQ(framed.hitTest.partAt(QPoint(2, 350), kBorder), Part::Left);
    // A bar that has gone leaves nothing behind.
    framed.hitTest.setTitleBar(framed.header, framed.control.maximizeButton);
    delete framed.header;
    EXPECT_EQ(framed.hitTest.partAt(QPoint(500, 21), kBorder), Part::Client);
}
