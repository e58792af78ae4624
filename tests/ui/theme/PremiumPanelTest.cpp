#include "ui/theme/PremiumPanel.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/theme/PanelShadow.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A page with one panel at a known place, on the palette's background.
struct PanelFixture {
    explicit PanelFixture(const PremiumPalette& palette) {
        page.setAutoFillBackground(true);
        QPalette p;
        p.setColor(QPalette::Window, QColor::fromRgba(palette.background));
        page.setPalette(p);
        page.resize(400, 300);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(60, 40, 60, 100);
        panel = new PremiumPanel(palette);
        panel->contentLayout()->setContentsMargins(28, 28, 28, 28);
        panel->contentLayout()->addWidget(new QLabel(QStringLiteral("content")));
        layout->addWidget(panel);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        QCoreApplication::processEvents();
    }

    QImage shot() { return page.grab().toImage(); }

    QWidget page;
    PremiumPanel* panel = nullptr;
};

int luminance(const QColor& c) {
    return qGray(c.rgb());
}

} // namespace

TEST(PremiumPanel, DecorationOfBothPalettes) {
    const struct {
        const PremiumPalette& palette;
        QColor fill, border, shadow;
    } cases[] = {
        {PremiumPalette::dark(), QColor(0x20, 0x20, 0x20), QColor(0x38, 0x38, 0x38), QColor(0, 0, 0, 0x38)},
        {PremiumPalette::light(), QColor(0xFD, 0xFE, 0xFF), QColor(0xDA, 0xDF, 0xE8), QColor(0, 0, 0, 0x14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.palette.name.toStdString());
        const PanelDecoration d = premiumPanel(c.palette);
        EXPECT_EQ(d.fill, c.fill);
        EXPECT_EQ(d.radius, 18);
        EXPECT_EQ(d.border, c.border);
        EXPECT_EQ(d.borderWidth, 1);
        EXPECT_EQ(d.shadowColor, c.shadow);
        EXPECT_EQ(d.shadowOffset, QPointF(0, 18));
        EXPECT_EQ(d.shadowBlur, 28);
    }
}

TEST(PremiumPanel, GeometryIsTheVisiblePanelAndTheShadowLiesOutside) {
    for (const PremiumPalette* palette : {&PremiumPalette::dark(), &PremiumPalette::light()}) {
        SCOPED_TRACE(palette->name.toStdString());
        PanelFixture f(*palette);
        const QRect panelRect(60, 40, 280, 160);
        ASSERT_EQ(f.panel->geometry(), panelRect);

        QWidget* shadow = f.panel->shadowWidget();
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->parentWidget(), &f.page);
        EXPECT_TRUE(shadow->geometry().contains(panelRect.translated(0, 18)));
        EXPECT_GT(shadow->geometry().bottom(), panelRect.bottom() + 18);
        EXPECT_TRUE(shadow->isVisible());

        const QImage image = f.shot();
        const QColor background = QColor::fromRgba(palette->background);
        const QColor fill = QColor::fromRgba(palette->panel);
        // Inside: the fill; on the edge: the border; the rounded corner lets the page through.
        EXPECT_EQ(image.pixelColor(panelRect.center().x(), panelRect.top() + 10), fill);
        EXPECT_EQ(image.pixelColor(panelRect.center().x(), panelRect.top()),
                  QColor::fromRgba(palette->border));
        EXPECT_NE(image.pixelColor(panelRect.topLeft()), fill);
        // Below the panel the shadow darkens the page; far off it the page is untouched.
        EXPECT_LT(luminance(image.pixelColor(panelRect.center().x(), panelRect.bottom() + 20)),
                  luminance(background));
        EXPECT_EQ(image.pixelColor(5, 5), background);
        // Nothing of the shadow shows above the panel's top edge beyond a faint fringe.
        EXPECT_LE(luminance(background) -
                      luminance(image.pixelColor(panelRect.center().x(), panelRect.top() - 30)),
                  2);
    }
}

TEST(PremiumPanel, ShadowFollowsThePanel) {
    PanelFixture f(PremiumPalette::dark());
    QWidget* shadow = f.panel->shadowWidget();
    const QMargins reach = PanelShadow::reach(f.panel->decoration());

    f.page.layout()->removeWidget(f.panel);
    f.panel->setGeometry(10, 20, 200, 100);
    EXPECT_EQ(shadow->geometry(), QRect(10, 38, 200, 100).marginsAdded(reach));

    f.panel->hide();
    EXPECT_FALSE(shadow->isVisible());
    f.panel->show();
    EXPECT_TRUE(shadow->isVisible());

    // The shadow stays directly behind the panel when the panel is raised over a sibling.
    auto* sibling = new QWidget(&f.page);
    sibling->show();
    f.panel->raise();
    const QObjectList& order = f.page.children();
    EXPECT_EQ(order.indexOf(shadow) + 1, order.indexOf(f.panel));

    QWidget other;
    f.panel->setParent(&other);
    EXPECT_EQ(f.panel->shadowWidget(), shadow);
    EXPECT_EQ(shadow->parentWidget(), &other);

    QPointer<QWidget> guard(shadow);
    delete f.panel;
    EXPECT_TRUE(guard.isNull());
}

namespace {

// A page frame with a content box inside its margins and a panel in the box, as the pages have.
struct FramedPanel {
    FramedPanel(bool host, const QRect& box, const QMargins& panelMargins = {}) {
        frame.setAutoFillBackground(true);
        QPalette p;
        p.setColor(QPalette::Window, Qt::white);
        frame.setPalette(p);
        frame.resize(500, 400);
        if (host)
            PremiumPanel::setShadowHost(&frame);
        content = new QWidget(&frame);
        content->setGeometry(box);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(panelMargins);
        panel = new PremiumPanel(PremiumPalette::dark());
        layout->addWidget(panel);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        QCoreApplication::processEvents();
    }

    QRect panelRect() const { return QRect(panel->mapTo(&frame, QPoint()), panel->size()); }

    QWidget frame;
    QWidget* content = nullptr;
    PremiumPanel* panel = nullptr;
};

} // namespace

TEST(PremiumPanel, ShadowGoesWhereItHasRoom) {
    const struct {
        const char* what;
        bool host;
        QMargins panelMargins;
        bool onFrame;
    } cases[] = {
        {"a box no larger than its panel, in a shadow host", true, {}, true},
        {"a box with room around its panel", true, {60, 40, 60, 80}, false},
        {"a box no larger than its panel, no host above", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FramedPanel f(c.host, QRect(60, 40, 380, 300), c.panelMargins);
        QWidget* shadow = f.panel->shadowWidget();
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->parentWidget(), c.onFrame ? &f.frame : f.content);
        EXPECT_TRUE(shadow->isVisible());
        const QRect panel = c.onFrame ? f.panelRect() : f.panel->geometry();
        EXPECT_EQ(shadow->geometry(),
                  panel.translated(0, 18).marginsAdded(PanelShadow::reach(f.panel->decoration())));
    }
}

// Around a box no larger than its panel, the shadow goes on past the box and fades out as drawn,
// instead of ending in a hard edge at the box.
TEST(PremiumPanel, ShadowFadesOutBeyondATightParent) {
    FramedPanel f(true, QRect(80, 60, 300, 160));
    const QRect panel = f.panelRect();
    ASSERT_EQ(panel, QRect(80, 60, 300, 160));
    const QImage image = f.frame.grab().toImage();
    const auto fadesOut = [&](QPoint from, QPoint step, int length) {
        int previous = luminance(image.pixelColor(from));
        // Right next to the panel the shadow clearly darkens the page.
        EXPECT_LT(previous, 255 - 10);
        for (int i = 1; i <= length; ++i) {
            const int value = luminance(image.pixelColor(from + step * i));
            EXPECT_GE(value, previous) << i;
            EXPECT_LE(value - previous, 3) << i;
            previous = value;
        }
        EXPECT_GE(previous, 254);
    };
    {
        SCOPED_TRACE("left");
        fadesOut({panel.left() - 1, panel.center().y() + 18}, {-1, 0}, 50);
    }
    {
        SCOPED_TRACE("below");
        fadesOut({panel.center().x(), panel.bottom() + 1}, {0, 1}, 67);
    }

    // It follows the box and hides with it.
    const QMargins reach = PanelShadow::reach(f.panel->decoration());
    QWidget* shadow = f.panel->shadowWidget();
    f.content->move(100, 30);
    EXPECT_EQ(shadow->geometry(), QRect(100, 48, 300, 160).marginsAdded(reach));
    f.content->hide();
    EXPECT_FALSE(shadow->isVisible());
    f.content->show();
    EXPECT_TRUE(shadow->isVisible());
}

TEST(PremiumPanel, NewPaletteRedrawsTheDecoration) {
    PanelFixture f(PremiumPalette::dark());
    f.panel->setPremiumPalette(PremiumPalette::light());
    EXPECT_EQ(f.panel->decoration(), premiumPanel(PremiumPalette::light()));
    QCoreApplication::processEvents();
    const QImage image = f.shot();
    EXPECT_EQ(image.pixelColor(200, 60), QColor::fromRgba(PremiumPalette::light().panel));
}

TEST(PanelShadow, BlurIsSymmetricAndFadesOut) {
    const QMargins reach = PanelShadow::reach(premiumPanel(PremiumPalette::dark()));
    const QImage image =
        PanelShadow::blurredRoundedRect(QSizeF(300, 200), 18, 28, QColor(0, 0, 0, 0x38), 1.0);
    ASSERT_EQ(image.size(), QSize(300 + reach.left() + reach.right(), 200 + reach.top() + reach.bottom()));
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    // Far from the edges the shadow has its full colour; at the image's edge it has faded out.
    EXPECT_EQ(image.pixelColor(cx, cy), QColor(0, 0, 0, 0x38));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_LE(image.pixelColor(0, cy).alpha(), 1);
    EXPECT_EQ(image.pixelColor(cx - 140, cy), image.pixelColor(image.width() - 1 - (cx - 140), cy));
    // Across the edge the alpha falls steadily.
    int previous = 256;
    for (int x = cx; x >= 0; x -= 4) {
        const int alpha = image.pixelColor(x, cy).alpha();
        EXPECT_LE(alpha, previous) << x;
        previous = alpha;
    }
    // The edge itself is half covered.
    EXPECT_NEAR(image.pixelColor(reach.left(), cy).alpha(), 0x38 / 2, 2);
}

TEST(PanelShadow, NinePatchMatchesAWholeBlur) {
    // A panel drawn from stretched pieces looks as if its whole shadow had been blurred: both
    // axes long enough to stretch, only one of them (a wide, short panel such as the boot
    // screen's), or neither.
    const PanelDecoration d = premiumPanel(PremiumPalette::dark());
    for (const QSize size : {QSize(600, 400), QSize(600, 120), QSize(120, 400), QSize(120, 100)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        QWidget parent;
        parent.resize(900, 700);
        PanelShadow shadow(&parent);
        shadow.setDecoration(d);
        const QRect panel(QPoint(100, 80), size);
        shadow.follow(panel);
        QImage drawn(shadow.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        shadow.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const QImage whole =
            PanelShadow::blurredRoundedRect(panel.size(), d.radius, d.shadowBlur, d.shadowColor, 1.0);
        ASSERT_EQ(drawn.size(), whole.size());
        // Under the panel's flat middle the shadow is hidden and left undrawn.
        const QRegion hidden = PremiumPanel::opaqueCore(panel.translated(-shadow.pos()), d);
        int worst = 0;
        int compared = 0;
        for (int y = 0; y < whole.height(); y += 3) {
            for (int x = 0; x < whole.width(); x += 3) {
                if (hidden.contains(QPoint(x, y))) {
                    EXPECT_EQ(drawn.pixelColor(x, y).alpha(), 0);
                    continue;
                }
                ++compared;
                worst = std::max(worst,
                                 std::abs(drawn.pixelColor(x, y).alpha() - whole.pixelColor(x, y).alpha()));
            }
        }
        EXPECT_GT(compared, 2000);
        EXPECT_LE(worst, 1);
    }
}
