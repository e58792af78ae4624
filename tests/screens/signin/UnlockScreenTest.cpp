/*
 * Tests the unlock screen in a shown window against a local HTTP responder: its starting look, the
 * exact body it posts, and how a failed attempt is shown and later cleared. Screen joins the
 * widget to an API client and a fake window control, and counts the successful unlocks. Tests
 * enter a value, submit it by button or Return, and then wait on that count, the error label or
 * the request count, because replies come in while events are processed.
 */
#include "screens/signin/UnlockScreen.h"
#include "api/ApiClient.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "support/FakeWindowControl.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"

#include <QApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Owns everything the unlock screen needs. The screen itself belongs to scope through the layout,
// so it is not deleted here.
struct Screen {
    explicit Screen(const QString& url)
        : api(url)
        , scope(buildTheme(PremiumPalette::dark())) {
        screen = new UnlockScreen(api, window, &scope);
        screen->setOnUnlocked([this] { ++unlocked; });
        auto* layout = new QVBoxLayout(&scope);
        layout->addWidget(screen);
        scope.resize(1000, 700);
        scope.show();
        QApplication::setActiveWindow(&scope);
    }
    template <typename T = QWidget> T* find(const char* name) const {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    QLabel* error() const { return find<QLabel>("unlockErrorLabel"); }
    PremiumButton* button() const { return find<PremiumButton>("unlockButton"); }
    PremiumTextField* field() const { return find<PremiumTextField>("codeField"); }
    // The button carries the busy state, so waiting for it to clear is how a test knows that an
    // attempt has ended.
    bool waitIdle() const {
        return QTest::qWaitFor([this] { return !button()->isBusy(); }, 5000);
    }

    // The window control and the client come before scope so that they outlive the screen, which
    // was built on both and is destroyed with scope.
    FakeWindowControl window;
    ApiClient api;
    ThemeScope scope;
    UnlockScreen* screen;
    int unlocked = 0;
};

} // namespace

TEST(UnlockScreen, ShowsThePanelWithItsFieldAndButton) {
    RawHttpResponder server;
    Screen s(server.url());
    EXPECT_EQ(s.find("unlockPanel")->width(), 420);
    EXPECT_EQ(s.find<QLabel>("unlockHeadingLabel")->text(), "Unlock");
    EXPECT_EQ(s.find<QLabel>("unlockHeadingLabel")->font().weight(), QFont::ExtraBold);
    EXPECT_EQ(s.field()->placeholderText(), "Password or authenticator code");
    EXPECT_EQ(s.field()->glyph(), "lock");
    EXPECT_TRUE(s.field()->isObscure());
    EXPECT_EQ(s.button()->label(), "Unlock");
    EXPECT_EQ(s.button()->glyph(), "lock_open");
    EXPECT_TRUE(s.button()->isEnabled());
    EXPECT_FALSE(s.error()->isVisible());
    EXPECT_TRUE(s.field()->hasFocus());
}

struct SentCase {
    const char* name;
    QString typed;
    QByteArray body;
};

class UnlockSends : public ::testing::TestWithParam<SentCase> {};

// Nothing is trimmed or refused here, not even an empty value. No reply is set up, so success
// rests on the responder's default answer.
TEST_P(UnlockSends, TheValueExactlyAsTyped) {
    RawHttpResponder server;
    Screen s(server.url());
    s.field()->insert(GetParam().typed); // keyClicks only knows ASCII
    QTest::mouseClick(s.button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.unlocked == 1; }, 5000));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].target, "/api/security/unlock");
    EXPECT_EQ(server.requests()[0].body, GetParam().body);
}

// The accented case expects UTF-8: ä becomes c3 a4 and ö becomes c3 b6. The hex escapes end where
// they should because the letters after them, s and r, are not hex digits.
INSTANTIATE_TEST_SUITE_P(Values, UnlockSends,
                         ::testing::Values(SentCase{"Empty", "", R"({"value":""})"},
                                           SentCase{"Spaced", " 123 456 ", R"({"value":" 123 456 "})"},
                                           SentCase{"Accented", "pässwörd",
                                                    "{\"value\":\"p\xc3\xa4ssw\xc3\xb6rd\"}"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    int status; // 0: nobody listens
    QByteArray body;
};

class UnlockFails : public ::testing::TestWithParam<FailureCase> {};

// Whatever the cause, the user sees the same line, keeps the typed text and can try again.
TEST_P(UnlockFails, WithTheOneFixedLine) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::json(GetParam().status, GetParam().body));
    Screen s(GetParam().status ? server.url() : RawHttpResponder::unreachableUrl());
    QTest::keyClicks(s.field(), "guess");
    QTest::keyClick(s.field(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.error()->isVisible(); }, 5000));
    EXPECT_EQ(s.error()->text(), "Wrong password or authenticator code");
    EXPECT_EQ(s.error()->palette().color(QPalette::WindowText),
              QColor::fromRgba(PremiumPalette::dark().danger));
    EXPECT_TRUE(s.error()->font().bold());
    // The line can appear before the button has left its busy state, so the button is checked
    // after this wait.
    ASSERT_TRUE(s.waitIdle());
    EXPECT_TRUE(s.button()->isEnabled());
    EXPECT_EQ(s.field()->text(), "guess");
    EXPECT_EQ(s.unlocked, 0);
}

// NotJson shows that status 200 is not enough to unlock: a body that is not JSON counts as a
// failure as well.
INSTANTIATE_TEST_SUITE_P(
    Reasons, UnlockFails,
    ::testing::Values(FailureCase{"WrongPassword", 401, R"({"error":"wrong password"})"},
                      FailureCase{"WrongCode", 401, R"({"error":"wrong authenticator code"})"},
                      FailureCase{"ServerError", 500, "{}"}, FailureCase{"NotJson", 200, "<html>"},
                      FailureCase{"Unreachable", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnlockScreen, TheNextAttemptClearsTheLineAndOnlyTheButtonWaits) {
    RawHttpResponder server;
    int calls = 0;
    server.setHandler([&](const RawHttpResponder::Request&) {
        auto reply = RawHttpResponder::Response::json(401, R"({"error":"wrong password"})");
        // The first answer comes at once and later ones after 300 ms, which leaves time to look at
        // the screen while an attempt is running.
        reply.delay = ++calls == 1 ? 0ms : 300ms;
        return reply;
    });
    Screen s(server.url());
    QTest::keyClick(s.field(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.error()->isVisible(); }, 5000));
    ASSERT_TRUE(s.waitIdle());

    // No events are processed between this key press and the checks below, so the old line must go
    // and the button must turn busy within the key handler itself.
    QTest::keyClick(s.field(), Qt::Key_Return);
    EXPECT_FALSE(s.error()->isVisible());
    EXPECT_TRUE(s.button()->isBusy());
    EXPECT_FALSE(s.button()->isEnabled());
    // Enter is not held back by the busy button.
    QTest::keyClick(s.field(), Qt::Key_Return);
    // Three requests are the first attempt plus two that overlap, the last one sent while the
    // button was busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 3; }, 5000));
    // Both conditions are awaited together, since answers to the overlapping attempts may still be
    // on their way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.error()->isVisible() && !s.button()->isBusy(); }, 5000));
}
