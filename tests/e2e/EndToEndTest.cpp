// The whole client, booted offscreen against the real reference backend.
#include "app/HomeShell.h"
#include "app/SwitcherApp.h"
#include "screens/signin/ClientAuthPage.h"
#include "screens/accounts/ClientHomePage.h"
#include "ui/chrome/NavItem.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumSelect.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/controls/TextLink.h"
#include "ui/table/PremiumTable.h"

#include "backend/BackendProcess.h"
#include "support/FakeWindowControl.h"
#include "support/QtPrinters.h"
#include "support/TaskOutcome.h"
#include "support/TempTree.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the client in the test's own process against a backend process, with both keeping their
// files in a temporary tree. A test first makes any administrator settings it needs, then starts
// the backend, whose port the client must know, and then boots the client. From there it mostly
// acts through simulated clicks and keys on widgets found by object name, and waits in the event
// loop for the shell's state to follow. The administrator's commands work on the backend's data
// folder, so they can also change things while the client runs.
class EndToEnd : public ::testing::Test {
protected:
    // The client keeps client_profile.json in its working directory, so the test moves into a
    // folder of the tree before any client exists.
    EndToEnd()
        : cwd(tree.mkdirs("client_app")) {
        dataDir = tree.mkdirs("data");
    }

    // Kept apart from the constructor so that a test can change settings with admin() before the
    // backend first runs.
    void startBackend() { backend = std::make_unique<BackendProcess>(dataDir); }

    // Needs no running backend: tests call it both before startBackend() and while the client is
    // connected.
    BackendProcess::AdminRun admin(const QStringList& arguments, const QByteArray& input = {}) {
        return BackendProcess::admin(dataDir, arguments, input);
    }

    // Boots a fresh client, as a new start of the program would, and waits for the shell's
    // first settings load.
    void bootClient() {
        // The old client goes first, so that two never run side by side on the same profile file.
        app.reset();
        SwitcherApp::Options options;
        // The port is known only once the backend runs, so startBackend() must come first.
        options.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(backend->port());
        options.fallbackWorkspaceRoot = tree.path("nowhere");
        // The backend is already up; generous limits keep slow machines and checkers out of the way.
        options.health = ApiClient::HealthTiming{5s, 5, 100ms};
        options.shell.pollInterval = pollInterval;
        auto window = std::make_unique<FakeWindowControl>();
        app = std::make_unique<SwitcherApp>(options, std::move(window));
        app->resize(1200, 800);
        // Listens before the window shows, so that a boot that ends quickly is not missed.
        QSignalSpy booted(app.get(), &SwitcherApp::bootFinished);
        app->show();
        // A fatal assertion leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(booted.wait(10000));
        ASSERT_TRUE(app->isReady()) << app->statusText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([this] { return shell() && shell()->settingsLoaded(); }, 10000));
    }

    // Throws when there is no client or no shell, so callers can use the result unchecked and a
    // missing shell becomes a test failure instead of a crash.
    HomeShell* shell() const {
        HomeShell* found = app ? app->findChild<HomeShell*>() : nullptr;
        if (!found) {
            throw std::runtime_error("the client shows no home shell");
        }
        return found;
    }

    // Searches the whole client, hidden widgets included: a result proves that the widget exists,
    // not that it shows. Null when neither the name nor a widget of type T under that name is
    // there.
    template <typename T = QWidget> T* find(const char* name) const {
        return app->findChild<T*>(QString::fromLatin1(name));
    }

    // Empty when the shell has no current page, so a comparison with a page name fails cleanly.
    QString pageName() const {
        QWidget* page = shell()->currentPage();
        return page ? page->objectName() : QString();
    }

    // Types into whatever the field already holds; a test that wants to replace the text clears
    // the field first.
    void type(const char* field, const QString& text) {
        auto* edit = find<PremiumTextField>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // Expects the sign-in page in its login mode, since the one click on the link is what turns it
    // to registration. Returns once the shell holds a profile.
    void registerClient(const QString& name, const QString& username, const QString& password) {
        ASSERT_EQ(pageName(), "clientAuthPage");
        QTest::mouseClick(find<TextLink>("modeLink"), Qt::LeftButton);
        type("displayNameField", name);
        type("usernameField", username);
        type("passwordField", password);
        QTest::mouseClick(find<PremiumButton>("submitButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return shell()->profile().has_value(); }, 10000));
    }

    // Read when the client boots, so a test that needs faster polls changes it before
    // bootClient().
    std::chrono::milliseconds pollInterval = 8s;
    // Members are destroyed from the last to the first: the client goes before the backend it
    // calls, and the tree goes after everything that uses its folders.
    TempTree tree;
    ScopedWorkingDirectory cwd;
    QString dataDir;
    std::unique_ptr<BackendProcess> backend;
    std::unique_ptr<SwitcherApp> app;
};

} // namespace

TEST_F(EndToEnd, RegisterRestartLogout) {
    startBackend();
    bootClient();
    EXPECT_EQ(pageName(), "clientAuthPage");

    registerClient("Ann Lee", "ann", "correct horse");
    EXPECT_EQ(pageName(), "accountsPage");
    const qint64 id = shell()->profile()->id;
    EXPECT_GT(id, 0);
    // Compared byte for byte, so the key order and the lack of spaces count: an id of 7 gives
    // {"id":7,"name":"Ann Lee","username":"ann"}.
    EXPECT_EQ(tree.read("client_app/client_profile.json"),
              QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"name":"Ann Lee","username":"ann"})");

    // A new start of the program finds the identity and lands on the Security page.
    bootClient();
    // Nobody has signed in since the restart, so this profile can only come from the stored file.
    ASSERT_TRUE(shell()->profile().has_value());
    EXPECT_EQ(shell()->profile()->id, id);
    EXPECT_EQ(pageName(), "securityPage");

    QTest::mouseClick(find<NavItem>("navLogoutItem"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shell()->profile().has_value(); }, 5000));
    // Were the file left behind, the next start would find an identity again.
    EXPECT_FALSE(tree.exists("client_app/client_profile.json"));
    EXPECT_EQ(pageName(), "clientAuthPage");

    // And the same user logs in again.
    type("usernameField", "  ann ");
    type("passwordField", "correct horse");
    // The Return key must submit the form just as the button does.
    QTest::keyClick(find<PremiumTextField>("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shell()->profile().has_value(); }, 10000));
    EXPECT_EQ(shell()->profile()->id, id);
    EXPECT_EQ(pageName(), "accountsPage");
}

TEST_F(EndToEnd, WrongLoginShowsTheServersReason) {
    startBackend();
    bootClient();
    type("usernameField", "nobody");
    type("passwordField", "nothing");
    QTest::mouseClick(find<PremiumButton>("submitButton"), Qt::LeftButton);
    // The bar does not exist until there is an error to show, so the wait is for the widget
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("errorMessageBar") != nullptr; }, 10000));
    EXPECT_EQ(find<MessageBar>("errorMessageBar")->text(), "Wrong password or authenticator code");
    EXPECT_FALSE(shell()->profile().has_value());
    // A button left busy would keep the user from trying again.
    EXPECT_FALSE(find<PremiumButton>("submitButton")->isBusy());
}

TEST_F(EndToEnd, LockPasswordGuardsTheMainLayout) {
    // Set before the backend starts, so the client meets the lock at its first settings load.
    ASSERT_EQ(admin({"lock", "set-password"}, "open sesame\n").exitCode, 0);
    startBackend();
    bootClient();
    ASSERT_NE(find("unlockScreen"), nullptr);
    EXPECT_TRUE(find("unlockScreen")->isVisible());
    // While locked, the header must not exist at all, which is stronger than being hidden.
    EXPECT_EQ(find("appHeader"), nullptr);

    // One letter short of the password, so a comparison of prefixes would be caught.
    type("codeField", "open sesam");
    QTest::mouseClick(find<PremiumButton>("unlockButton"), Qt::LeftButton);
    // This label is there from the start but hidden, so the wait below is for visibility and not
    // for existence.
    auto* error = find<QLabel>("unlockErrorLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 10000));
    EXPECT_EQ(error->text(), "Wrong password or authenticator code");
    EXPECT_FALSE(shell()->unlocked());

    auto* code = find<PremiumTextField>("codeField");
    // Without this the field would hold "open sesamopen sesame".
    code->clear();
    type("codeField", "open sesame");
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shell()->unlocked(); }, 10000));
    ASSERT_NE(find("appHeader"), nullptr);
    EXPECT_TRUE(find("appHeader")->isVisible());
    // Unlocking opens the layout but signs nobody in, so the sign-in page comes next.
    EXPECT_EQ(pageName(), "clientAuthPage");
}

TEST_F(EndToEnd, DisabledRegistrationMakesTheLinkInert) {
    ASSERT_EQ(admin({"settings", "set", "--registration", "off"}).exitCode, 0);
    startBackend();
    bootClient();
    auto* link = find<TextLink>("modeLink");
    EXPECT_EQ(link->text(), "Create new account");
    EXPECT_FALSE(link->isEnabled());
    EXPECT_TRUE(find("registrationDisabledLabel")->isVisible());
    // The click goes to a disabled widget and must change nothing: the page stays in login mode
    // and the name field stays hidden.
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_FALSE(find<ClientAuthPage>("clientAuthPage")->registerMode());
    EXPECT_FALSE(find("displayNameField")->isVisible());
}

// Chat uploads against the real server: every kind of message arrives, and a file over the
// server's limit is refused with the server's reason, not a broken connection.
TEST_F(EndToEnd, ChatUploadsReachTheServer) {
    startBackend();
    // No client window here: the API object is used directly, against the same address a booted
    // client would get.
    ApiClient api(QStringLiteral("http://127.0.0.1:%1/api").arg(backend->port()));
    const auto profile = outcomeOf(api.registerClient("Ann", "ann", "secret"));
    // The outcome holds the value at index 0 and the error text at index 1.
    ASSERT_EQ(profile.index(), 0u) << std::get<1>(profile).toStdString();
    const qint64 person = std::get<0>(profile).id;

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Accents and a space in the file name check that the upload copes with more than plain ASCII.
    const QString picturePath = tree.path(QStringLiteral("\u00E9t\u00E9 photo.png"));
    ASSERT_TRUE(picture.save(picturePath, "PNG"));
    // 5 << 20 is 5,242,880 bytes, which the server accepts; the 24 << 20 below, 25,165,824 bytes,
    // is over its limit.
    const QString voicePath = tree.write(QStringLiteral("note.m4a"), QByteArray(5 << 20, 'v'));
    const QString hugePath = tree.write(QStringLiteral("huge.m4a"), QByteArray(24 << 20, 'h'));

    ASSERT_EQ(
        failureOf(api.sendChatMessage(person, "text", QStringLiteral("d\u00E9j\u00E0 vu"), std::nullopt)),
        std::nullopt);
    ASSERT_EQ(failureOf(api.sendChatMessage(person, "image", "", picturePath)), std::nullopt);
    ASSERT_EQ(failureOf(api.sendChatMessage(person, "voice", "", voicePath)), std::nullopt);
    const auto refused = failureOf(api.sendChatMessage(person, "voice", "", hugePath));
    EXPECT_EQ(refused, QStringLiteral("Exception: the request body is too large"));

    const auto messages = outcomeOf(api.chatMessages(person));
    ASSERT_EQ(messages.index(), 0u) << std::get<1>(messages).toStdString();
    QList<ChatMessage> mine;
    for (const ChatMessage& message : std::get<0>(messages)) {
        if (message.sender == "client") {
            mine.append(message);
        }
    }
    // Three and not four: the refused upload must leave no message behind. It also guards the
    // indexing below.
    ASSERT_EQ(mine.size(), 3);
    EXPECT_EQ(mine[0].text, QStringLiteral("d\u00E9j\u00E0 vu"));
    EXPECT_EQ(mine[1].kind, "image");
    EXPECT_EQ(mine[2].kind, "voice");
    const auto voice = backend->get(mine[2].mediaUrl.toStdString());
    EXPECT_EQ(voice.status, 200);
    // Comparing the whole body shows that no byte of the upload was lost or changed.
    EXPECT_EQ(voice.body, std::string(5 << 20, 'v'));
}

// The Accounts page against the real server: a switch, an administrator's notification shown on
// the desktop within one poll, and a deactivated client logged out at the next poll.
TEST_F(EndToEnd, AccountsPageSwitchesNotifiesAndLogsOut) {
    // A notify-send of our own, first on PATH, records what it is given.
    const QString report = tree.path("notified");
    // Writes each argument on its own line and appends, so a second notification would add lines
    // and break the exact comparison below.
    tree.write("bin/notify-send",
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + report.toUtf8() + "'\n",
               true);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tree.path("bin")) + ":" + oldPath);
    // PATH belongs to the whole process, and a failed assertion returns early, so the guard puts
    // it back on every way out.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });

    pollInterval = 300ms;
    startBackend();
    bootClient();
    registerClient("Ann Lee", "ann", "correct horse");
    ASSERT_EQ(pageName(), "accountsPage");
    auto* page = find<ClientHomePage>("accountsPage");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->accounts().isEmpty(); }, 10000));
    ASSERT_TRUE(page->selected().has_value());

    // Switch to an account that is not active; the reloaded list shows it active.
    int target = -1;
    for (int i = 0; i < page->accounts().size(); ++i) {
        if (!page->accounts()[i].active) {
            target = i;
            break;
        }
    }
    ASSERT_GE(target, 0);
    // A copy, because the switch reloads the list and the row number may no longer point to the
    // same account.
    const QString name = page->accounts()[target].name;
    auto* table = find<PremiumTable>("accountsTable");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->rowRect(target).center());
    ASSERT_EQ(page->selected()->name, name);
    QTest::mouseClick(find<PremiumButton>("switchButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const AccountInfo& account : page->accounts()) {
                if (account.name == name) {
                    // Both are needed: the account shown as active, and the page done with the
                    // switch.
                    return account.active && !page->busy();
                }
            }
            return false;
        },
        10000));

    // The quotes and $HOME must arrive as typed; a shell that expanded them on the way would
    // change the recorded text.
    ASSERT_EQ(admin({"notify", "ann", "--title", "Limit low", "--body", "Ann's \"Work\" $HOME"}).exitCode, 0);
#ifndef Q_OS_WIN
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, 5000));
    // The shell creates the file before it has written all the lines, so existence alone is too
    // early to read it.
    QTest::qWait(100);
    EXPECT_EQ(QString::fromUtf8(tree.read("notified")),
              "--app-name=Tarvik Client\n--\nLimit low\nAnn's \"Work\" $HOME\n");
#endif
    // Windows shows it through powershell.exe, which a shell script cannot stand in for; the
    // packaged program's PowerShell command line is checked under wine instead.

    ASSERT_EQ(admin({"clients", "deactivate", "ann"}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shell()->profile().has_value(); }, 5000));
    EXPECT_EQ(pageName(), "clientAuthPage");
}

// What the chat test below needs, kept with it.
#include "screens/chat/ChatBubble.h"
#include "screens/chat/ChatFakes.h"
#include "screens/chat/ChatPage.h"
#include "screens/chat/ChatListView.h"

#include <QFileInfo>

// The Chat page against the real server: text, a picture and a voice note go out and come back
// (the picture loaded from the server), an administrator's reply shows within one refresh, and a
// deactivated client that sends is logged out.
TEST_F(EndToEnd, ChatSendsAllKindsReceivesAReplyAndLogsOutAnInactiveClient) {
    startBackend();
    // The test keeps its own reference to the recorder, to see afterwards what the page asked of
    // it.
    auto recorder = std::make_shared<FakeRecorder>();
    auto dialog = std::make_shared<FakeFileDialog>();
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString photoPath = tree.path(QStringLiteral("holiday photo.png"));
    ASSERT_TRUE(photo.save(photoPath, "PNG"));
    // The picture button gets this path back as if the user had picked the file.
    dialog->answer = photoPath;

    // Booted as bootClient() does, with the chat's devices replaced and a short refresh.
    SwitcherApp::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(backend->port());
    options.fallbackWorkspaceRoot = tree.path("nowhere");
    options.health = ApiClient::HealthTiming{5s, 5, 100ms};
    options.shell.chatRefreshInterval = 1500ms;
    options.shell.makeRecorder = [recorder] { return recorder; };
    options.shell.makeVoicePlayer = [] { return std::make_shared<FakePlayer>(); };
    options.shell.fileDialog = dialog;
    app = std::make_unique<SwitcherApp>(options, std::make_unique<FakeWindowControl>());
    app->resize(1200, 800);
    QSignalSpy booted(app.get(), &SwitcherApp::bootFinished);
    app->show();
    ASSERT_TRUE(booted.wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shell()->settingsLoaded(); }, 10000));
    registerClient("Ann Lee", "ann", "correct horse");

    QTest::mouseClick(find<NavItem>("navChatItem"), Qt::LeftButton);
    ASSERT_EQ(pageName(), "chatPage");
    auto* page = find<ChatPage>("chatPage");
    // True says only that a send ended within ten seconds; the messages checked afterwards show
    // what arrived.
    const auto sendAndWait = [&] {
        QSignalSpy sent(page, &ChatPage::sendFinished);
        QTest::mouseClick(find<PremiumButton>("sendButton"), Qt::LeftButton);
        return sent.wait(10000);
    };
    type("messageField", QStringLiteral("Hello from Ann"));
    ASSERT_TRUE(sendAndWait());
    QTest::mouseClick(find<QWidget>("imageButton"), Qt::LeftButton);
    ASSERT_TRUE(sendAndWait());
    QTest::mouseClick(find<QWidget>("voiceButton"), Qt::LeftButton);
    // The first click starts the recording and the second ends it, so the recorder must have been
    // started just once.
    QTest::mouseClick(find<QWidget>("voiceButton"), Qt::LeftButton);
    ASSERT_EQ(recorder->starts.size(), 1);
    EXPECT_TRUE(QFileInfo(recorder->starts[0]).fileName().startsWith("tarvik-voice-"));
    ASSERT_TRUE(sendAndWait());
    // Either no error bar was ever made or the one that exists is hidden.
    EXPECT_TRUE(find<MessageBar>("errorMessageBar") == nullptr ||
                !find<MessageBar>("errorMessageBar")->isVisible());

    QList<ChatMessage> mine;
    for (const ChatMessage& message : page->messages()) {
        if (message.sender == "client") {
            mine.append(message);
        }
    }
    ASSERT_EQ(mine.size(), 3);
    EXPECT_EQ(mine[0].text, "Hello from Ann");
    EXPECT_EQ(mine[1].kind, "image");
    EXPECT_EQ(mine[2].kind, "voice");
    // The row in the full list, which can differ from the index in mine when other senders'
    // messages stand between.
    const int pictureRow = int(page->messages().indexOf(mine[1]));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // There may be no bubble for the row yet, and the picture loads later than the
            // message, so both are waited for.
            ChatBubble* bubble = page->messageList()->bubbleAt(pictureRow);
            return bubble && bubble->content().picture == ChatBubble::PictureState::Ready;
        },
        10000));
    EXPECT_EQ(page->messageList()->bubbleAt(pictureRow)->layout().media.size(), QSize(64, 48));

    // The administrator answers; the next refresh brings it.
    ASSERT_EQ(admin({"chat", "send", "ann", "--text", "Hello Ann, all good"}).exitCode, 0);
    QSignalSpy loaded(page, &ChatPage::messagesLoaded);
    // 3000 ms leaves room for two refreshes of 1500 ms.
    ASSERT_TRUE(loaded.wait(3000));
    ASSERT_FALSE(page->messages().isEmpty());
    EXPECT_EQ(page->messages().last().sender, "admin");
    EXPECT_EQ(page->messages().last().text, "Hello Ann, all good");

    // Just after a refresh, so the next is far: the send is what learns the client is inactive.
    ASSERT_TRUE(loaded.wait(3000));
    ASSERT_EQ(admin({"clients", "deactivate", "ann"}).exitCode, 0);
    type("messageField", QStringLiteral("Anyone there?"));
    QTest::mouseClick(find<PremiumButton>("sendButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shell()->profile().has_value(); }, 5000));
    EXPECT_EQ(pageName(), "clientAuthPage");
    // Logged out instead of being told.
    for (MessageBar* bar : app->findChildren<MessageBar*>()) {
        EXPECT_FALSE(bar->text().contains("not active")) << bar->text().toStdString();
    }
}

// The Appearance page against the real server: choosing light stores it and lights the window.
TEST_F(EndToEnd, LightThemeThroughTheAppearancePage) {
    startBackend();
    bootClient();
    registerClient("Ann Lee", "ann", "correct horse");
    EXPECT_TRUE(shell()->premiumPalette().isDark);
    shell()->onSelect(3);
    ASSERT_EQ(pageName(), "appearancePage");
    auto* select = find<PremiumSelect>("themeSelect");
    ASSERT_NE(select, nullptr);
    // Emits the signal a user's choice would give, without opening the list; the rest of the path
    // is the real one.
    emit select->activated(1); // "light"
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shell()->premiumPalette().isDark; }, 10000));
    // Compares the whole palette, since isDark alone would accept a mix of colours.
    EXPECT_EQ(shell()->premiumPalette(), PremiumPalette::light());
    EXPECT_EQ(select->shownText(), "LIGHT");
    // Asks the backend directly, to show that the choice was stored there and not only drawn by
    // the client.
    EXPECT_EQ(backend->get("/api/settings").json["theme"], "light");
    EXPECT_EQ(pageName(), "appearancePage");
}
