/*
 * Drives the client login and registration form with simulated keys and clicks against a local
 * HTTP responder, checking what it sends, reports and shows. Each test creates the responder first
 * and then a Page on its url, so the page is destroyed before the server it talks to. Replies
 * arrive through the event loop, so a test waits for a profile, a request count or an error bar
 * before it looks at results. Parameterised suites cover blank inputs, registration names and
 * failed replies; the rest check starting state, mode switching and tab order.
 */
#include "screens/signin/ClientAuthPage.h"
#include "api/ApiClient.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/controls/TextLink.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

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

// Hosts the page in a shown, themed window and collects the profiles it reports. The page pointer
// needs no delete: putting the page in scope's layout makes it a child of scope, which destroys
// it.
struct Page {
    explicit Page(const QString& url, bool registration = true)
        : api(url)
        , scope(buildTheme(PremiumPalette::dark())) {
        page = new ClientAuthPage(api, &scope);
        // Starts from the defaults and changes just the registration switch, so a test depends on
        // that one setting.
        AppSettings settings = AppSettings::defaults();
        settings.clientRegistrationEnabled = registration;
        page->setSettings(settings);
        page->setOnProfile([this](const ClientProfile& profile) { profiles.append(profile); });
        auto* layout = new QVBoxLayout(&scope);
        layout->addWidget(page);
        scope.resize(1000, 700);
        scope.show();
        // hasFocus() and focusWidget() work on the active window, and showing a window does not by
        // itself guarantee that it is active.
        QApplication::setActiveWindow(&scope);
    }
    // Searches the page's descendants by object name and type, and gives null when nothing
    // matches. The object names set in the page are therefore part of what these tests rely on.
    template <typename T = QWidget> T* find(const char* name) const {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    PremiumTextField* field(const char* name) const { return find<PremiumTextField>(name); }
    PremiumButton* button() const { return find<PremiumButton>("submitButton"); }
    TextLink* link() const { return find<TextLink>("modeLink"); }
    // Types into the fields directly, whichever one has the focus, and adds to text already there.
    // Login tests pass {} as name, which sends no keys to the hidden display name field.
    void fill(const QString& name, const QString& username, const QString& password) {
        QTest::keyClicks(field("displayNameField"), name);
        QTest::keyClicks(field("usernameField"), username);
        QTest::keyClicks(field("passwordField"), password);
    }
    // Processes events until the page is no longer busy and returns false after five seconds, so
    // callers assert on the result.
    bool waitIdle() const {
        return QTest::qWaitFor([this] { return !page->busy(); }, 5000);
    }

    // Declared before scope and so destroyed after it: the page is built on this client and goes
    // away together with scope.
    ApiClient api;
    ThemeScope scope;
    ClientAuthPage* page;
    QList<ClientProfile> profiles;
};

// Reply used for login and registration alike; the login test expects it to come back as
// ClientProfile{12, "Ann", "ann"}.
const QByteArray kProfile = R"({"id":12,"name":"Ann","username":"ann"})";

} // namespace

TEST(ClientAuthPage, StartsInLoginMode) {
    RawHttpResponder server;
    Page p(server.url());
    EXPECT_EQ(p.find("authPanel")->width(), 390);
    EXPECT_EQ(p.find<QLabel>("authHeadingLabel")->text(), "Login");
    EXPECT_EQ(p.find<QLabel>("authHeadingLabel")->font().weight(), QFont::Black);
    // isVisible() is also false for everything inside a hidden window, so this check means
    // something because Page has already shown its window.
    EXPECT_FALSE(p.field("displayNameField")->isVisible());
    EXPECT_EQ(p.field("usernameField")->placeholderText(), "Username");
    EXPECT_EQ(p.field("usernameField")->glyph(), "person");
    EXPECT_FALSE(p.field("usernameField")->isObscure());
    EXPECT_EQ(p.field("passwordField")->placeholderText(), "Password");
    EXPECT_EQ(p.field("passwordField")->glyph(), "key");
    EXPECT_TRUE(p.field("passwordField")->isObscure());
    EXPECT_EQ(p.button()->label(), "Login");
    EXPECT_EQ(p.button()->glyph(), "login");
    EXPECT_EQ(p.link()->text(), "Create new account");
    EXPECT_TRUE(p.link()->isEnabled());
    EXPECT_FALSE(p.find("registrationDisabledLabel")->isVisible());
    EXPECT_TRUE(p.field("usernameField")->hasFocus());
}

TEST(ClientAuthPage, LoginSendsTheTrimmedUsernameAndThePasswordAsTyped) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::json(200, kProfile));
    Page p(server.url());
    // The two fields are treated differently: the spaces before the username are dropped and "ann"
    // is sent, while " pw " keeps both of its spaces.
    p.fill({}, "  ann\t", " pw ");
    QTest::mouseClick(p.button(), Qt::LeftButton);
    // Waiting for the profile rather than the request means the reply has been read too. The
    // assertion also guards the profiles[0] access below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.profiles.size() == 1; }, 5000));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].target, "/api/client/login");
    EXPECT_EQ(server.requests()[0].body, R"({"username":"ann","password":" pw "})");
    EXPECT_EQ(p.profiles[0], (ClientProfile{12, "Ann", "ann"}));
    // The profile can be reported while the page is still finishing its request, so the button is
    // checked after the page turns idle.
    ASSERT_TRUE(p.waitIdle());
    EXPECT_TRUE(p.button()->isEnabled()) << "pressable again until the shell switches pages";
}

// One input that must not be sent. The name becomes the test's suffix, so gtest needs it to be
// unique and free of spaces and punctuation.
struct BlankCase {
    const char* name;
    QString username;
    QString password;
};

class ClientAuthBlank : public ::testing::TestWithParam<BlankCase> {};

// Tries both ways to submit, the button and Return in the password field, since each could skip
// the check for blank input.
TEST_P(ClientAuthBlank, SendsNothing) {
    RawHttpResponder server;
    Page p(server.url());
    p.fill({}, GetParam().username, GetParam().password);
    QTest::mouseClick(p.button(), Qt::LeftButton);
    QTest::keyClick(p.field("passwordField"), Qt::Key_Return);
    // There is no event to wait for when nothing should happen, so the event loop runs for 50 ms
    // to give an unwanted request time to reach the server.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(p.page->busy());
    EXPECT_TRUE(p.button()->isEnabled());
}

// A username of three spaces counts as empty because it is trimmed first. A password of spaces is
// not listed here, as it is accepted; see the next test.
INSTANTIATE_TEST_SUITE_P(Inputs, ClientAuthBlank,
                         ::testing::Values(BlankCase{"EmptyUsername", "", "pw"},
                                           BlankCase{"BlankUsername", "   ", "pw"},
                                           BlankCase{"EmptyPassword", "ann", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClientAuthPage, APasswordOfSpacesIsAccepted) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::json(200, kProfile));
    Page p(server.url());
    p.fill({}, "ann", "   ");
    // Return in the username field submits as well, so this covers a third way to send the form.
    QTest::keyClick(p.field("usernameField"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 5000));
    EXPECT_EQ(server.requests()[0].body, R"({"username":"ann","password":"   "})");
}

// A typed display name and the exact JSON body it must lead to; the key order in body matters, as
// the bytes are compared directly.
struct RegisterCase {
    const char* name;
    QString displayName;
    QByteArray body;
};

class ClientAuthRegister : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(ClientAuthRegister, FallsBackToTheUsernameForAName) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::json(200, kProfile));
    Page p(server.url());
    // The page starts in login mode, so the link has to be clicked before the display name field
    // takes part.
    QTest::mouseClick(p.link(), Qt::LeftButton);
    ASSERT_TRUE(p.page->registerMode());
    p.fill(GetParam().displayName, " ann ", "pw");
    QTest::mouseClick(p.button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.profiles.size() == 1; }, 5000));
    EXPECT_EQ(server.requests()[0].target, "/api/client/register");
    EXPECT_EQ(server.requests()[0].body, GetParam().body);
}

// The display name is trimmed and, if nothing is left, replaced by the trimmed username: "   "
// gives "ann", while "  Ann Lee " gives "Ann Lee" with its inner space kept.
INSTANTIATE_TEST_SUITE_P(
    Names, ClientAuthRegister,
    ::testing::Values(RegisterCase{"Empty", "", R"({"name":"ann","username":"ann","password":"pw"})"},
                      RegisterCase{"Blank", "   ", R"({"name":"ann","username":"ann","password":"pw"})"},
                      RegisterCase{"Given", "  Ann Lee ",
                                   R"({"name":"Ann Lee","username":"ann","password":"pw"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientAuthPage, EnterInTheDisplayNameSubmitsNothing) {
    RawHttpResponder server;
    Page p(server.url());
    QTest::mouseClick(p.link(), Qt::LeftButton);
    // All three fields are filled, so a missing value cannot be the reason that nothing is sent.
    p.fill("Ann", "ann", "pw");
    QTest::keyClick(p.field("displayNameField"), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(ClientAuthPage, SwitchingModesKeepsWhatWasTyped) {
    RawHttpResponder server;
    Page p(server.url());
    QTest::mouseClick(p.link(), Qt::LeftButton);
    EXPECT_EQ(p.find<QLabel>("authHeadingLabel")->text(), "Create account");
    EXPECT_EQ(p.button()->label(), "Create account");
    EXPECT_EQ(p.button()->glyph(), "person_add_alt_1");
    EXPECT_EQ(p.link()->text(), "I already have an account");
    EXPECT_TRUE(p.field("displayNameField")->isVisible());
    EXPECT_EQ(p.field("displayNameField")->placeholderText(), "Display name");
    EXPECT_EQ(p.field("displayNameField")->glyph(), "badge");
    EXPECT_FALSE(p.field("displayNameField")->isObscure());
    p.fill("Ann", "ann", "pw");

    // Goes back to login and then to registration again, which shows that the display name
    // survives being hidden.
    QTest::mouseClick(p.link(), Qt::LeftButton);
    EXPECT_FALSE(p.page->registerMode());
    EXPECT_FALSE(p.field("displayNameField")->isVisible());
    QTest::mouseClick(p.link(), Qt::LeftButton);
    EXPECT_EQ(p.field("displayNameField")->text(), "Ann");
    EXPECT_EQ(p.field("usernameField")->text(), "ann");
    EXPECT_EQ(p.field("passwordField")->text(), "pw");
}

TEST(ClientAuthPage, DisabledRegistrationShowsTheNoteAndAnInertLink) {
    RawHttpResponder server;
    Page p(server.url(), /*registration=*/false);
    EXPECT_EQ(p.link()->text(), "Create new account");
    EXPECT_FALSE(p.link()->isEnabled());
    auto* note = p.find<QLabel>("registrationDisabledLabel");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "New accounts are disabled by admin.");
    EXPECT_EQ(note->palette().color(QPalette::WindowText), QColor::fromRgba(PremiumPalette::dark().warning));
    // The click goes straight to the disabled link, to prove that it has no effect and does not
    // merely look inactive.
    QTest::mouseClick(p.link(), Qt::LeftButton);
    EXPECT_FALSE(p.page->registerMode());
}

// A failed reply and the message expected for it. For 401 the page shows its own fixed text
// instead of the server's error, while for 403 and 409 it shows the server's text.
struct ErrorCase {
    const char* name;
    int status; // 0: nobody listens
    QByteArray body;
    QString shown; // empty: only that a message is shown
};

class ClientAuthErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ClientAuthErrors, ShowTheFriendlyTextAndKeepTheInputs) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::json(GetParam().status, GetParam().body));
    // With status 0 the page gets an address where nothing answers, and the reply prepared on
    // server goes unused.
    Page p(GetParam().status ? server.url() : RawHttpResponder::unreachableUrl());
    p.fill({}, "ann", "pw");
    QTest::mouseClick(p.button(), Qt::LeftButton);
    // Set inside the wait below, which looks through the whole window and keeps the bar it finds
    // for the text check.
    QWidget* bar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (bar = p.scope.findChild<QWidget*>(QStringLiteral("errorMessageBar"))) != nullptr; },
        5000));
    const QString text = qobject_cast<MessageBar*>(bar)->text();
    // The unreachable case fixes no wording; it asks for some text without a raw "Exception: "
    // prefix.
    if (!GetParam().shown.isEmpty()) {
        EXPECT_EQ(text, GetParam().shown);
    } else {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.startsWith("Exception: "));
    }
    ASSERT_TRUE(p.waitIdle());
    EXPECT_TRUE(p.button()->isEnabled());
    EXPECT_EQ(p.field("usernameField")->text(), "ann");
    EXPECT_EQ(p.field("passwordField")->text(), "pw");
    EXPECT_TRUE(p.profiles.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Replies, ClientAuthErrors,
                         ::testing::Values(ErrorCase{"WrongPassword", 401, R"({"error":"wrong password"})",
                                                     "Wrong password or authenticator code"},
                                           ErrorCase{"Inactive", 403, R"({"error":"client is not active"})",
                                                     "client is not active"},
                                           ErrorCase{"Taken", 409, R"({"error":"username is taken"})",
                                                     "username is taken"},
                                           ErrorCase{"Unreachable", 0, {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClientAuthPage, TabFollowsTheVisualOrder) {
    RawHttpResponder server;
    Page p(server.url());
    // Registration mode makes the display name field visible, so all five stops can be reached.
    QTest::mouseClick(p.link(), Qt::LeftButton);
    p.field("displayNameField")->setFocus();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        // The name is noted before Tab is pressed, so the first entry is the starting field and
        // five rounds give five names. Where the last Tab leads is not checked.
        order.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList(
                         {"displayNameField", "usernameField", "passwordField", "submitButton", "modeLink"}));
}
