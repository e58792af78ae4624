/*
 * Drives the appearance settings page through its own controls against a local HTTP responder, and
 * checks both what the page shows and what it sends. A change makes the page POST its settings;
 * after a successful save it runs the reload callback, which GETs them and hands them back through
 * setShellInputs, and that is when the row values follow. After a failed save no reload runs and
 * the controls return to the settings last loaded. The exchange runs on the event loop, so a test
 * waits for the page to go idle before it checks the outcome.
 */
#include "screens/settings/AppearancePage.h"
#include "api/ApiClient.h"
#include "api/ReplyDecoder.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumSelect.h"
#include "ui/controls/PremiumSettingsCard.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/PremiumSwitch.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using Response = RawHttpResponder::Response;

// A settings store: GET answers what the last POST stored; every POST body is kept.
struct SettingsServer {
    SettingsServer() {
        // The handler holds this, so the object must stay where it was built. It reads the fields
        // at each request, which lets a test change saveDelay or failSaves after construction.
        responder.setHandler([this](const RawHttpResponder::Request& request) {
            if (request.target != "/api/settings") {
                return Response::json(404, R"({"error":"not found"})");
            }
            if (request.method == "POST") {
                // Kept before the failure check, so refused saves count too; the failure tests
                // rely on this to see exactly one attempt.
                saves.append(request.body);
                if (failSaves) {
                    return Response::json(500, R"({"error":"disk full"})");
                }
                // The new record is in place as soon as the POST is handled; the delay applies to
                // the reply alone, and neither GETs nor failed saves are delayed.
                stored = request.body;
                Response reply = Response::json(200, stored);
                reply.delay = saveDelay;
                return reply;
            }
            return Response::json(200, stored);
        });
    }
    AppSettings storedSettings() const { return AppSettings::fromJson(ReplyDecoder::parseJson(stored)); }

    RawHttpResponder responder;
    // The starting point for the expected values in the tests: dark, 94, 100 and on. The last
    // three fields have no row on the page, but must still come back unchanged in each save,
    // because a POST replaces the whole record.
    QByteArray stored =
        R"({"theme":"dark","opacityPercent":94,"contrastPercent":100,"translucentSidebar":true,)"
        R"("clientRegistrationEnabled":false,"passwordEnabled":true,"totpEnabled":false})";
    QList<QByteArray> saves;
    std::chrono::milliseconds saveDelay{0};
    bool failSaves = false;
};

struct Page;
// Declared ahead because the reload callback set in Page's constructor calls it.
QCoro::Task<void> reloadInto(QPointer<AppearancePage> page, ApiClient* api, int* reloads);

// The page as the shell shows it, with a reload that reads the settings back as the shell does.
struct Page {
    explicit Page(SettingsServer& server)
        : api(server.responder.url())
        , scope(buildTheme(PremiumPalette::dark())) {
        page = new AppearancePage(api, &scope);
        page->setOnSettingsChanged([this] { return reloadInto(page, &api, &reloads); });
        auto* layout = new QVBoxLayout(&scope);
        // Adding the page to the layout installed on scope makes scope its parent, so scope
        // deletes it and the page member is a plain pointer.
        layout->addWidget(page);
        scope.resize(1200, 700);
        scope.show();
        // The first settings go in without a request, so reloads counts only what follows a save.
        // They are read here, once, so a test that wants another record must set server.stored
        // before it builds the Page.
        page->setShellInputs({PremiumPalette::dark(), server.storedSettings(), std::nullopt, false});
    }
    template <typename T> T* find(const char* name) const {
        // Looks the control up by object name and type, and gives null when either does not match,
        // so the names used in the tests must stay equal to those the page sets.
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    PremiumSettingsCard* card() const { return find<PremiumSettingsCard>("appearanceCard"); }
    QString rowValue(int row) const { return card()->row(row).value; }
    bool waitIdle() const {
        // Returns at once when no save is running, so true does not prove that one took place;
        // tests check the number of saves as well. False means the page was still saving after
        // five seconds.
        return QTest::qWaitFor([this] { return !page->saving(); }, 5000);
    }

    // Declared before scope so that it is destroyed after it: the page inside scope refers to this
    // client.
    ApiClient api;
    ThemeScope scope;
    AppearancePage* page;
    int reloads = 0;
};

// Everything the coroutine needs is passed as a parameter, because its frame keeps copies of those
// across the co_await. The QPointer turns null if the page is deleted meanwhile, which is why it
// is tested after the wait.
QCoro::Task<void> reloadInto(QPointer<AppearancePage> page, ApiClient* api, int* reloads) {
    const AppSettings settings = co_await api->settings();
    ++*reloads;
    if (page) {
        page->setShellInputs({PremiumPalette::dark(), settings, std::nullopt, false});
    }
}

// Finds where the handle's centre lies for a value. The centre travels between points half a halo
// in from each end; on the opacity slider, 50 to 100, the value 94 lies 44/50 = 0.88 of the way.
// The cast to qreal keeps that division from truncating to 0.
QPoint pointOf(const PremiumSlider& slider, int value) {
    const qreal left = PremiumSlider::kHaloSize / 2;
    const qreal right = slider.width() - PremiumSlider::kHaloSize / 2;
    const qreal fraction = qreal(value - slider.minimum()) / (slider.maximum() - slider.minimum());
    return QPointF(left + fraction * (right - left), slider.height() / 2.0).toPoint();
}

// Sends one move with the left button held, which is what makes it a drag; the button argument is
// NoButton because a move changes none. The caller presses first and releases afterwards.
// sendEvent delivers directly, so the slider has handled the move on return.
void dragTo(PremiumSlider* slider, int value) {
    const QPoint point = pointOf(*slider, value);
    QMouseEvent move(QEvent::MouseMove, QPointF(point), slider->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
}

} // namespace

TEST(AppearancePage, ShowsTheFourRowsOfTheStoredSettings) {
    SettingsServer server;
    Page page(server);
    EXPECT_EQ(page.page->titleLabel()->text(), "Appearance");
    EXPECT_EQ(page.page->subtitleLabel()->text(),
              "Light, dark, system matching, sidebar translucency, and contrast tuning.");
    // Asserted rather than expected, because the loop below indexes four rows.
    ASSERT_EQ(page.card()->rowCount(), 4);
    EXPECT_EQ(page.card()->width(), 720);
    const QStringList labels{"Theme", "Window transparency", "Contrast", "Translucent sidebar"};
    const QStringList values{"dark", "94%", "100%", "On"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page.card()->row(i).label, labels[i]);
        EXPECT_EQ(page.rowValue(i), values[i]);
    }
    auto* select = page.find<PremiumSelect>("themeSelect");
    // Options and row value use the stored lower-case spelling; only the select's shown text is in
    // capitals.
    EXPECT_EQ(select->options(), QStringList({"dark", "light", "system"}));
    EXPECT_EQ(select->shownText(), "DARK");
    EXPECT_EQ(page.find<PremiumSlider>("opacitySlider")->minimum(), 50);
    EXPECT_EQ(page.find<PremiumSlider>("opacitySlider")->maximum(), 100);
    EXPECT_EQ(page.find<PremiumSlider>("contrastSlider")->minimum(), 80);
    EXPECT_EQ(page.find<PremiumSlider>("contrastSlider")->maximum(), 140);
    EXPECT_TRUE(page.find<PremiumSwitch>("translucentSwitch")->isOn());
}

// A stored value the controls do not offer is shown as stored.
TEST(AppearancePage, ValuesOutsideTheControlsShowAsStored) {
    SettingsServer server;
    server.stored = R"({"theme":"blue","opacityPercent":30,"contrastPercent":200})";
    Page page(server);
    auto* select = page.find<PremiumSelect>("themeSelect");
    EXPECT_EQ(select->shownText(), "BLUE");
    // No option matches "blue", so nothing is selected although the text is shown.
    EXPECT_EQ(select->currentIndex(), -1);
    EXPECT_EQ(page.rowValue(0), "blue");
    // The slider holds 30 at its minimum of 50, and 200 at its maximum of 140 below, while the
    // rows show the stored numbers.
    EXPECT_EQ(page.find<PremiumSlider>("opacitySlider")->value(), 50);
    EXPECT_EQ(page.rowValue(1), "30%");
    EXPECT_EQ(page.find<PremiumSlider>("contrastSlider")->value(), 140);
    EXPECT_EQ(page.rowValue(2), "200%");
}

TEST(AppearancePage, ChoosingLightSendsTheWholeRecordThenShowsIt) {
    SettingsServer server;
    Page page(server);
    auto* select = page.find<PremiumSelect>("themeSelect");
    // Index 1 is "light" in the order dark, light, system.
    emit select->activated(1);
    EXPECT_EQ(select->shownText(), "DARK") << "nothing changes until the reload";
    ASSERT_TRUE(page.waitIdle());
    ASSERT_EQ(server.saves.size(), 1);
    // Compared as text, so key order and spacing count too. Only the theme differs from the
    // starting record.
    EXPECT_EQ(server.saves[0], R"({"theme":"light","opacityPercent":94,"contrastPercent":100,)"
                               R"("translucentSidebar":true,"clientRegistrationEnabled":false,)"
                               R"("passwordEnabled":true,"totpEnabled":false})");
    EXPECT_EQ(page.reloads, 1);
    EXPECT_EQ(select->shownText(), "LIGHT");
    EXPECT_EQ(page.rowValue(0), "light");
}

TEST(AppearancePage, EveryValueADragReportsIsSavedWhileTheServerKeepsUp) {
    SettingsServer server;
    Page page(server);
    auto* slider = page.find<PremiumSlider>("opacitySlider");
    // The press is at the current value and the release at the last one dragged to, so neither may
    // add a save to the four expected.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 94));
    for (int value : {93, 92, 91, 90}) {
        dragTo(slider, value);
        // Letting each save and its reload finish before the next move keeps values from being
        // merged into one save.
        ASSERT_TRUE(page.waitIdle());
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 90));
    ASSERT_EQ(server.saves.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // Save 0 carries 93 and save 3 carries 90.
        EXPECT_EQ(AppSettings::fromJson(ReplyDecoder::parseJson(server.saves[i])).opacityPercent, 93 - i);
    }
    EXPECT_EQ(page.reloads, 4);
    EXPECT_EQ(page.rowValue(1), "90%");
}

// Saves never undo one another: the server ends up with everything the user last set.
TEST(AppearancePage, ChangesBeforeTheReloadAllReachTheServer) {
    SettingsServer server;
    // Holds the first save open long enough for the two later changes to be made while it runs.
    server.saveDelay = 150ms;
    Page page(server);
    emit page.find<PremiumSelect>("themeSelect")->activated(1);
    auto* contrast = page.find<PremiumSlider>("contrastSlider");
    contrast->setFocus(Qt::TabFocusReason);
    // End moves the slider to its maximum, 140.
    QTest::keyClick(contrast, Qt::Key_End);
    page.find<PremiumSwitch>("translucentSwitch")->click();
    ASSERT_TRUE(page.waitIdle());
    const AppSettings stored = server.storedSettings();
    EXPECT_EQ(stored.theme, "light");
    EXPECT_EQ(stored.contrastPercent, 140);
    EXPECT_FALSE(stored.translucentSidebar);
    // The first save carries the theme alone. The second must carry contrast and switch together
    // with the new theme, though no reload has shown it yet; built from the shown settings, it
    // would put the theme back to dark.
    EXPECT_EQ(server.saves.size(), 2) << "the changes made during the first save go out as one";
    EXPECT_EQ(page.rowValue(0), "light");
    EXPECT_EQ(page.rowValue(2), "140%");
    EXPECT_EQ(page.rowValue(3), "Off");
}

TEST(AppearancePage, ADragAgainstASlowServerEndsWithTheLastValue) {
    SettingsServer server;
    server.saveDelay = 80ms;
    Page page(server);
    auto* slider = page.find<PremiumSlider>("opacitySlider");
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 94));
    // Steps through 34 values about 5 ms apart while each save takes at least 80 ms, so many
    // values pass during one save and must be skipped, hence fewer than 34 saves.
    for (int value = 93; value >= 60; --value) {
        dragTo(slider, value);
        QTest::qWait(5);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 60));
    ASSERT_TRUE(page.waitIdle());
    EXPECT_EQ(server.storedSettings().opacityPercent, 60);
    EXPECT_LT(server.saves.size(), 34);
    // Starts at the loaded value, so the first save must already be lower. The strict comparison
    // also rules out sending the same value twice.
    qint64 previous = 94;
    for (const QByteArray& save : server.saves) {
        const qint64 value = AppSettings::fromJson(ReplyDecoder::parseJson(save)).opacityPercent;
        EXPECT_LT(value, previous) << "saves reach the server in the order made";
        previous = value;
    }
    EXPECT_EQ(page.rowValue(1), "60%");
    // A reload belonging to an earlier save must not leave the slider at an older value.
    EXPECT_EQ(slider->value(), 60);
}

TEST(AppearancePage, AFailedSaveShowsNothingAndIsNotReadBack) {
    SettingsServer server;
    server.failSaves = true;
    Page page(server);
    page.find<PremiumSwitch>("translucentSwitch")->click();
    ASSERT_TRUE(page.waitIdle());
    EXPECT_EQ(server.saves.size(), 1);
    // A reload here would mean that the page took the refused save for a stored one.
    EXPECT_EQ(page.reloads, 0);
    EXPECT_EQ(page.rowValue(3), "On");
    EXPECT_TRUE(page.find<PremiumSwitch>("translucentSwitch")->isOn());
    EXPECT_EQ(page.scope.findChild<MessageBar*>(), nullptr);
}

// After a failed save every control shows the settings as last loaded, whichever input moved it.
TEST(AppearancePage, AfterAFailedSaveEveryControlShowsTheLoadedSettings) {
    // This setting is process-wide, so the guard below switches it off again even when an ASSERT
    // leaves the test early.
    QAccessible::setActive(true);
    const struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } inactive;
    // Builds an input that focuses a control and presses one key. The control is looked up when
    // the input runs, since each input gets its own page.
    const auto key = [](const char* control, Qt::Key k) {
        return [control, k](Page& page) {
            auto* widget = page.find<QWidget>(control);
            widget->setFocus(Qt::TabFocusReason);
            QTest::keyClick(widget, k);
        };
    };
    struct Input {
        const char* name;
        std::function<void(Page&)> act;
    };
    const Input inputs[] = {
        {"opacity Right", key("opacitySlider", Qt::Key_Right)},
        {"opacity Left", key("opacitySlider", Qt::Key_Left)},
        {"opacity Page Up", key("opacitySlider", Qt::Key_PageUp)},
        {"opacity Page Down", key("opacitySlider", Qt::Key_PageDown)},
        {"opacity Home", key("opacitySlider", Qt::Key_Home)},
        {"contrast End", key("contrastSlider", Qt::Key_End)},
        {"contrast Up", key("contrastSlider", Qt::Key_Up)},
        {"opacity drag",
         [](Page& page) {
             auto* slider = page.find<PremiumSlider>("opacitySlider");
             QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 94));
             // A single move from 94 to 80, so that the drag makes one save like the other inputs.
             dragTo(slider, 80);
             QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, pointOf(*slider, 80));
         }},
        {"contrast set by a screen reader",
         [](Page& page) {
             QAccessibleInterface* node =
                 QAccessible::queryAccessibleInterface(page.find<PremiumSlider>("contrastSlider"));
             // Changes the value through the accessibility interface, with no mouse or key event
             // involved.
             node->valueInterface()->setCurrentValue(120);
         }},
        {"switch click",
         [](Page& page) { QTest::mouseClick(page.find<QWidget>("translucentSwitch"), Qt::LeftButton); }},
        {"switch Space", key("translucentSwitch", Qt::Key_Space)},
        {"select Down", key("themeSelect", Qt::Key_Down)},
        {"select entry", [](Page& page) { emit page.find<PremiumSelect>("themeSelect")->activated(2); }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // A new server and page for each input, so that the save count and the control states come
        // from that input alone.
        SettingsServer server;
        server.failSaves = true;
        Page page(server);
        input.act(page);
        ASSERT_TRUE(page.waitIdle());
        EXPECT_EQ(server.saves.size(), 1);
        EXPECT_EQ(page.reloads, 0);
        auto* opacity = page.find<PremiumSlider>("opacitySlider");
        auto* contrast = page.find<PremiumSlider>("contrastSlider");
        EXPECT_EQ(opacity->value(), 94);
        // A Qt slider keeps its handle position apart from its value, and the two can differ
        // during a drag, so both must return.
        EXPECT_EQ(opacity->sliderPosition(), 94);
        EXPECT_EQ(contrast->value(), 100);
        EXPECT_EQ(contrast->sliderPosition(), 100);
        EXPECT_TRUE(page.find<PremiumSwitch>("translucentSwitch")->isOn());
        EXPECT_EQ(page.find<PremiumSelect>("themeSelect")->currentIndex(), 0);
        EXPECT_EQ(page.find<PremiumSelect>("themeSelect")->shownText(), "DARK");
        EXPECT_EQ(QStringList({page.rowValue(0), page.rowValue(1), page.rowValue(2), page.rowValue(3)}),
                  QStringList({"dark", "94%", "100%", "On"}));
    }
}
