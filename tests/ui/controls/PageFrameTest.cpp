/*
 * Checks the frame that pages are built from: the geometry, fonts and colours of WorkSurface and
 * the stacking of buttons in ActionPanel. Positions are compared with exact pixel values after the
 * window has been shown, because layouts settle only then. Both widgets take over the widgets
 * given to them, so the tests also replace content and actions and confirm that the old ones are
 * destroyed once deferred deletions have been delivered.
 */
#include "support/ControlScene.h"

#include "ui/controls/ActionPanel.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/WorkSurface.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

TEST(WorkSurface, TitleSubtitleAndContentWithinTheMargins) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        ThemeScope scope(buildTheme(*palette));
        scope.resize(900, 600);
        auto* surface = new WorkSurface(&scope);
        // The scope has no layout here, so the surface is sized by hand to fill it.
        surface->resize(scope.size());
        surface->setPremiumPalette(*palette);
        surface->setTitle(QStringLiteral("Accounts"));
        surface->setSubtitle(QStringLiteral("Switch only between accounts assigned by the admin."));
        auto* content = new QWidget;
        surface->setContent(content);
        scope.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));

        QLabel* title = surface->titleLabel();
        QLabel* subtitle = surface->subtitleLabel();
        EXPECT_EQ(title->geometry().topLeft(), QPoint(46, 42));
        EXPECT_EQ(subtitle->x(), 46);
        EXPECT_GT(subtitle->y(), title->geometry().bottom());
        // The content takes all the rest, up to the right and bottom margins.
        EXPECT_GT(content->y(), subtitle->geometry().bottom());
        EXPECT_EQ(content->x(), 46);
        // QRect::right() is the last column inside, one less than x plus width: with a right
        // margin of 34 that is 865. The bottom works the same way, 600 - 30 - 1 = 569.
        EXPECT_EQ(content->geometry().right(), 900 - 34 - 1);
        EXPECT_EQ(content->geometry().bottom(), 600 - 30 - 1);

        // Looked up from the surface, so the expected sizes come from the theme in force around
        // it.
        const Theme& theme = ThemeScope::of(surface);
        EXPECT_EQ(title->font().pixelSize(), theme.text.headlineSmall.pixelSize());
        EXPECT_EQ(title->font().weight(), QFont::ExtraBold);
        EXPECT_EQ(subtitle->font().pixelSize(), theme.text.bodyMedium.pixelSize());
        EXPECT_EQ(title->palette().color(QPalette::WindowText), qColor(palette->text));
        EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), qColor(palette->muted));
    }
}

TEST(WorkSurface, NewContentReplacesTheOld) {
    WorkSurface surface;
    // A QPointer notices the deletion, which a plain pointer could not show.
    QPointer<QWidget> first(new QWidget);
    surface.setContent(first);
    auto* second = new QWidget;
    surface.setContent(second);
    // The old content may be deleted later rather than at once, so pending deletions are delivered
    // before looking.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(surface.content(), second);
    EXPECT_EQ(second->parentWidget(), &surface);
}

TEST(ActionPanel, ActionsStretchToTheInnerWidthWithSmallGaps) {
    ControlScene scene(PremiumPalette::dark(), {400, 400});
    auto* panel = new ActionPanel(PremiumPalette::dark());
    // A fixed width makes the expected rectangles exact, and the left alignment keeps the layout
    // from placing the panel elsewhere.
    panel->setFixedWidth(310);
    scene.layout->addWidget(panel, 0, Qt::AlignLeft);
    QList<QWidget*> buttons;
    for (const QString& label : {QStringLiteral("Switch Account"), QStringLiteral("Refresh")}) {
        auto* button = new PremiumButton;
        button->setLabel(label);
        buttons << button;
    }
    panel->setActions(buttons);
    scene.show();
    // With 16 pixels of padding on each side the buttons are 278 wide. The second starts at 16 +
    // 42 + 10 = 68, and the panel ends at 126.
    EXPECT_EQ(buttons[0]->geometry(), QRect(16, 16, 310 - 32, 42));
    EXPECT_EQ(buttons[1]->geometry(), QRect(16, 16 + 42 + 10, 310 - 32, 42));
    // Only as tall as its actions.
    EXPECT_EQ(panel->height(), 16 + 42 + 10 + 42 + 16);

    // A new list keeps the listed actions and drops the others.
    QPointer<QWidget> dropped(buttons[1]);
    panel->setActions({buttons[0]});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
    EXPECT_EQ(panel->actions(), QList<QWidget*>{buttons[0]});
}
