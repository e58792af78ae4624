#include "screens/chat/ChatPage.h"
#include "api/ApiClient.h"
#include "api/ChatMessageReader.h"
#include "api/Json.h"
#include "desktop/PrivateFolder.h"
#include "screens/chat/ChatBubble.h"
#include "screens/chat/BubbleText.h"
#include "screens/chat/ChatBubbleDelegate.h"
#include "screens/chat/ChatListView.h"
#include "screens/chat/ChatMessageModel.h"
#include "screens/chat/IconButton.h"
#include "screens/chat/NewMessagesPill.h"
#include "screens/chat/PictureCache.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "screens/chat/ChatFakes.h"
#include "support/FileNode.h"
#ifdef Q_OS_UNIX
#include "support/FileSizeLimit.h"
#endif
#include "support/ControlScene.h"
#include "support/PaintWatch.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;
using Response = RawHttpResponder::Response;

// One chat message as the server would send it. Tests fill it as an aggregate, so the field order
// matters: sender, kind, text, mediaUrl. Fields left out keep the defaults, which give a text
// message from the other side.
struct Message {
    QString sender = QStringLiteral("admin");
    QString kind = QStringLiteral("text");
    QString text;
    QString mediaUrl;
};

// The sender "client" is what makes the page treat a message as the user's own. The comparison is
// exact: SideAndFillFollowTheSender expects "Client" with a capital to land on the other side.
Message mine(const QString& text) {
    return {QStringLiteral("client"), QStringLiteral("text"), text, {}};
}

Message theirs(const QString& text) {
    return {QStringLiteral("admin"), QStringLiteral("text"), text, {}};
}

// Builds the JSON body of a message list. Starting from Json::array() matters for an empty list,
// which then dumps as [] and not as null.
QByteArray conversation(const QList<Message>& messages) {
    Json list = Json::array();
    for (const Message& m : messages) {
        // The id is the position counted from 1, as size() is read before the entry is appended. A
        // longer list with the same beginning thus repeats the same ids: numbered(42) after
        // numbered(40) has ids 1 to 40 unchanged and adds 41 and 42, which the page sees as two
        // new messages.
        list.push_back(Json{{"id", list.size() + 1},
                            {"sender", m.sender.toStdString()},
                            {"kind", m.kind.toStdString()},
                            {"text", m.text.toStdString()},
                            {"mediaUrl", m.mediaUrl.toStdString()}});
    }
    return QByteArray::fromStdString(list.dump());
}

// Row i holds the text "prefix i", so a test can tell from a bubble's text which row it shows.
// Even rows come from the other side and odd ones from the user: numbered(3) gives "message 0"
// theirs, "message 1" mine, "message 2" theirs.
QList<Message> numbered(int count, const QString& prefix = QStringLiteral("message")) {
    QList<Message> list;
    for (int i = 0; i < count; ++i) {
        list.append(i % 2 ? mine(QStringLiteral("%1 %2").arg(prefix).arg(i))
                          : theirs(QStringLiteral("%1 %2").arg(prefix).arg(i)));
    }
    return list;
}

// Encodes a picture of one flat colour. PNG keeps pixels exactly, so a test can compare what the
// bubble paints with the colour given here, which a lossy format would not allow.
QByteArray png(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes and has to be open before save() can use it as a device.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The server as the page sees it: the conversation, the reply to a send, and media by path.
struct Server {
    // The handler holds this and looks up the reply for each request as it comes, so a test
    // changes the server's behaviour in mid-run by assigning messages, sendReply or media. For the
    // same reason a Server must stay where it was built and not be copied or moved.
    Server() {
        responder.setHandler([this](const RawHttpResponder::Request& request) {
            if (request.target.startsWith("/api/chat/messages")) {
                return request.method == "POST" ? sendReply : messages;
            }
            // Media are matched by the whole request target, so a query string would miss. A
            // target that was not registered answers 404, which tests use for a picture that does
            // not exist.
            const auto found = media.find(request.target);
            return found != media.end() ? found->second : Response::http(404, "Not Found");
        });
    }
    void say(const QList<Message>& list) { messages = Response::json(200, conversation(list)); }
    // Picks from the recorded requests by method and by the start of the target. Tests count the
    // result to prove that something was asked for once, again, or not at all.
    QList<RawHttpResponder::Request> requests(const QByteArray& method, const QByteArray& prefix) const {
        QList<RawHttpResponder::Request> found;
        for (const auto& request : responder.requests()) {
            if (request.method == method && request.target.startsWith(prefix)) {
                found.append(request);
            }
        }
        return found;
    }
    // An address on this server outside the API.
    QString root() const { return responder.url(QString()); }

    RawHttpResponder responder;
    Response messages = Response::json(200, "[]");
    Response sendReply = Response::json(200, "[]");
    std::map<QByteArray, Response> media;
};

// Stands in for the shell's logout as a coroutine that only counts. The counter is passed by
// pointer and must live as long as the page may log out.
QCoro::Task<void> countCall(int* calls) {
    ++*calls;
    co_return;
}

// The page in a themed window as the shell shows it, with fake devices and a fixed clock.
struct Page {
    // With the default interval of an hour no refresh comes during a test, so what is shown stems
    // from the first load or from a send. Tests about refreshing pass a few tens of milliseconds.
    // The page does not load yet: that begins with start() or with setShellInputs().
    explicit Page(Server& server, std::chrono::milliseconds interval = 1h,
                  const PremiumPalette& palette = PremiumPalette::dark())
        : palette(palette)
        , api(server.responder.url())
        , scope(buildTheme(palette)) {
        ChatPageOptions options;
        options.refreshInterval = interval;
        options.recorder = recorder;
        options.fileDialog = dialog;
        options.player = player;
        // These three callbacks read the members of this Page each time they are called, so a test
        // moves a clock by assigning now or steady. They hold this, so a Page must not be moved
        // after it is built.
        options.temporaryDirectory = [this] { return temp.root(); };
        options.now = [this] { return now; };
        options.pictureClock = [this] { return steady; };
        page = new ChatPage(api, options, &scope);
        page->setOnLogout([this] { return countCall(&logouts); });
        auto* layout = new QVBoxLayout(&scope);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        scope.resize(1100, 720);
        scope.show();
        // Keyboard focus goes to a child only in the active window, and the tests that call
        // setFocus() on the field depend on it.
        QApplication::setActiveWindow(&scope);
    }
    // Hands the page its inputs, which starts it, and waits for its first load.
    bool start() {
        // The spy has to exist before the inputs are set, since setting them starts the load. The
        // client id 7 given here is the personId that the send test expects in the form.
        QSignalSpy loaded(page, &ChatPage::messagesLoaded);
        page->setShellInputs({palette, AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, false});
        return loaded.wait(5000);
    }
    // Waits for the next load to end, not for one that begins after the call. A load already under
    // way may carry the former reply, so tests that must see the effect of a change call this
    // twice: the second load has surely begun after it.
    bool waitForLoad() {
        QSignalSpy loaded(page, &ChatPage::messagesLoaded);
        return loaded.wait(5000);
    }
    // Gives null when the window has no descendant with both this name and this type. It searches
    // the whole window, so with two pages in it the name alone does not say whose widget comes
    // back.
    template <typename T = QWidget> T* find(const char* name) const {
        return scope.findChild<T*>(QString::fromLatin1(name));
    }
    ChatListView* list() const { return page->messageList(); }
    // A row far from the view has no bubble, and the answer is then null. Ask again after
    // scrolling or a refresh instead of keeping the pointer.
    ChatBubble* bubble(int row) const { return list()->bubbleAt(row); }
    PremiumTextField* field() const { return find<PremiumTextField>("messageField"); }
    PremiumButton* sendButton() const { return find<PremiumButton>("sendButton"); }
    IconButton* imageButton() const { return find<IconButton>("imageButton"); }
    IconButton* voiceButton() const { return find<IconButton>("voiceButton"); }
    // Collects the texts of the error bars anywhere in the window. An empty list therefore means
    // that the page raised no error bar at all.
    QStringList bars() const {
        QStringList texts;
        for (MessageBar* bar : scope.findChildren<MessageBar*>(QStringLiteral("errorMessageBar"))) {
            texts.append(bar->text());
        }
        return texts;
    }
    // True means that the send came to an end, not that it succeeded: a refused send also reports
    // sendFinished. If nothing was sent, as with an empty field, this waits the full five seconds
    // and answers false.
    bool send() {
        QSignalSpy finished(page, &ChatPage::sendFinished);
        QTest::mouseClick(sendButton(), Qt::LeftButton);
        return finished.wait(5000);
    }
    // The picture of row has settled, loaded or failed.
    bool waitForPicture(int row) const {
        // The bubble is looked up on each try, as it may not exist yet or may be replaced while
        // waiting. Callers still have to check whether the state is Ready or Failed.
        return QTest::qWaitFor(
            [&] {
                return bubble(row) && bubble(row)->content().picture != ChatBubble::PictureState::Loading;
            },
            5000);
    }
    // Grabs the whole window and not just the widget, so that a translucent bubble is seen blended
    // with the panel behind it. Pending events run first, so that layout changes are in the
    // picture. The point is in the widget's own coordinates.
    QColor pixel(const QWidget* widget, QPoint at) {
        QCoreApplication::processEvents();
        return scope.grab().toImage().pixelColor(widget->mapTo(&scope, at));
    }

    // Where the page writes recordings and pasted pictures.
    // As the page hands it on: in the system's own notation.
    QString privateFile(const QString& name) const {
        return QDir::toNativeSeparators(PrivateFolder::pathUnder(temp.root()) + QLatin1Char('/') + name);
    }

    PremiumPalette palette;
    TempTree temp;
    // Milliseconds used in the names of recordings and pasted pictures: with this value a voice
    // note is called tarvik-voice-1700000000123.m4a. A test that needs a second file raises it
    // first, or both would get the same name.
    qint64 now = 1700000000123;
    // The clock that decides when a failed picture may be fetched again. It stands still unless a
    // test moves it, so no retry happens by accident, however many refreshes run.
    qint64 steady = 0;
    ApiClient api;
    // The fakes are shared with the page, so a test can still ask them what happened after it has
    // deleted the page.
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::shared_ptr<FakeFileDialog> dialog = std::make_shared<FakeFileDialog>();
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    // Declared after temp, api and the fakes and so destroyed before them. The page, a child of
    // the scope, goes with it while everything it uses still exists.
    ThemeScope scope;
    // Owned by the scope through the widget tree. A test may delete it early, as Qt then takes it
    // out of its parent, but from then on this pointer must not be used.
    ChatPage* page;
    int logouts = 0;
};

} // namespace

// ---- What the page shows

TEST(ChatPageLayout, APanelOverTheComposeRowWithoutATitle) {
    Server server;
    Page page(server);
    ASSERT_TRUE(page.start());
    EXPECT_EQ(page.page->objectName(), "chatPage");
    EXPECT_EQ(page.find<QLabel>("titleLabel"), nullptr);

    auto* panel = page.find<PremiumPanel>("messagePanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->decoration(), premiumPanel(PremiumPalette::dark()));
    EXPECT_TRUE(panel->isAncestorOf(page.list()));

    // Left to right: image, voice, the field taking the free width, Send; all below the panel.
    const QList<QWidget*> row{page.imageButton(), page.voiceButton(), page.field(), page.sendButton()};
    // right() is the last column inside a widget, so a greater x means that neighbours may touch
    // but not overlap. The check for null comes first, as the following lines read the widget.
    for (int i = 0; i < row.size(); ++i) {
        ASSERT_NE(row[i], nullptr) << i;
        EXPECT_TRUE(row[i]->isEnabled()) << i;
        EXPECT_GT(row[i]->y(), panel->geometry().bottom());
        if (i > 0) {
            EXPECT_GT(row[i]->x(), row[i - 1]->geometry().right());
        }
    }
    // In a window 1100 wide the buttons need little, so a field wider than half the panel shows
    // that the spare width goes to it.
    EXPECT_GT(page.field()->width(), panel->width() / 2);
    EXPECT_EQ(page.imageButton()->glyph(), "image");
    EXPECT_EQ(page.imageButton()->toolTip(), "Image");
    EXPECT_EQ(page.voiceButton()->glyph(), "mic");
    EXPECT_EQ(page.voiceButton()->toolTip(), "Voice note");
    EXPECT_EQ(page.field()->glyph(), "chat_bubble");
    EXPECT_FALSE(page.field()->isObscure());
    EXPECT_EQ(page.field()->placeholderText(), "Message");
    EXPECT_EQ(page.sendButton()->label(), "Send");
    EXPECT_EQ(page.sendButton()->glyph(), "send");
    EXPECT_TRUE(page.sendButton()->isEnabled());
}

TEST(ChatBubbleAddress, FollowsTheMediaAddressRule) {
    struct Case {
        const char* mediaUrl;
        const char* base;
        const char* address;
    };
    const QList<Case> cases{
        {"", "http://h:1/api", ""},
        {"http://cdn.example/x.png", "http://h:1/api", "http://cdn.example/x.png"},
        {"https://cdn.example/x.png", "http://h:1/api", "https://cdn.example/x.png"},
        {"/api/media/a.png", "http://h:1/api", "http://h:1/api/media/a.png"},
        {"/media/a.png", "https://h/base/api", "https://h/base/media/a.png"},
        // Only the first "/api" is replaced.
        {"/m.png", "http://h/api/v2/api", "http://h/m.png/v2/api"},
        // Case counts: "HTTP..." is a path like any other.
        {"HTTP://x/y", "http://h/api", "http://hHTTP://x/y"},
        {"/m.png", "http://h:1/", "http://h:1/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaUrl);
        EXPECT_EQ(ChatBubble::mediaAddress(QString::fromLatin1(c.mediaUrl), QString::fromLatin1(c.base)),
                  QString::fromLatin1(c.address));
    }
}

// Mine on the right in the accent at 0.18, every other sender on the left in control, in both
// palettes, as the window shows them over the panel.
TEST(ChatBubbles, SideAndFillFollowTheSender) {
    for (const PremiumPalette* palette : kBothPalettes) {
        SCOPED_TRACE(palette->name.toStdString());
        Server server;
        server.say({mine(QStringLiteral("mine")),
                    theirs(QStringLiteral("admin")),
                    {QString(), QStringLiteral("text"), QStringLiteral("nobody"), {}},
                    {QStringLiteral("Client"), QStringLiteral("text"), QStringLiteral("capital"), {}}});
        Page page(server, 1h, *palette);
        ASSERT_TRUE(page.start());
        // The expected colour of a bubble of the user's own is worked out as the window would
        // blend it: the accent at its alpha laid over the panel's fill. Other bubbles are opaque,
        // so their colour is compared as it is.
        const QColor panel = premiumPanel(*palette).fill;
        const QColor accent = qColor(PremiumPalette::withAlpha(palette->accent, ChatBubble::kMineAlpha));
        const int viewportWidth = page.list()->viewport()->width();
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            ChatBubble* bubble = page.bubble(row);
            ASSERT_NE(bubble, nullptr);
            // Only row 0 comes from exactly "client". An empty sender and a differently spelled
            // one must count as someone else.
            const bool isMine = row == 0;
            EXPECT_EQ(bubble->isMine(), isMine);
            if (isMine) {
                // right() is left plus width less one, so a bubble flush with the right edge ends
                // at the viewport's width less one.
                EXPECT_EQ(bubble->geometry().right(), viewportWidth - 1);
            } else {
                EXPECT_EQ(bubble->geometry().left(), 0);
            }
            const QColor expected = isMine ? composite(accent, panel) : qColor(palette->control);
            // The point lies near the right edge at half height, to hit the fill beside the text
            // and not a letter. The tolerance of 2 leaves room for rounding when colours are
            // blended.
            EXPECT_TRUE(sameColour(page.pixel(bubble, QPoint(bubble->width() - 6, bubble->height() / 2)),
                                   expected, 2));
            // The topmost pixel row in the middle belongs to the border. The tolerance is wide,
            // since the line may be blended with what lies next to it.
            EXPECT_TRUE(
                sameColour(page.pixel(bubble, QPoint(bubble->width() / 2, 0)), qColor(palette->border), 40));
        }
    }
}

// What a bubble holds, by message: text, then media, per kind and address.
TEST(ChatBubbles, ContentFollowsKindTextAndAddress) {
    struct Case {
        const char* name;
        Message message;
        bool text;
        ChatBubble::Media media;
    };
    // The address decides first: without one there is no media, even for the kind "image". With
    // one, each kind tried here other than "image" is shown as a voice note, be it "voice", "text"
    // or the unknown "video". Text appears whenever there is some, whatever the kind.
    const QList<Case> cases{
        {"empty", {QStringLiteral("admin"), QStringLiteral("text"), {}, {}}, false, ChatBubble::Media::None},
        {"text only", theirs(QStringLiteral("hi")), true, ChatBubble::Media::None},
        {"voice",
         {QStringLiteral("client"), QStringLiteral("voice"), {}, QStringLiteral("/api/media/v.m4a")},
         false,
         ChatBubble::Media::Voice},
        {"text kind with media",
         {QStringLiteral("admin"), QStringLiteral("text"), QStringLiteral("listen"),
          QStringLiteral("/api/media/v.m4a")},
         true,
         ChatBubble::Media::Voice},
        {"image without address",
         {QStringLiteral("admin"), QStringLiteral("image"), QStringLiteral("lost"), {}},
         true,
         ChatBubble::Media::None},
        {"unknown kind with media",
         {QStringLiteral("admin"), QStringLiteral("video"), {}, QStringLiteral("/api/media/x")},
         false,
         ChatBubble::Media::Voice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.say({c.message});
        Page page(server);
        ASSERT_TRUE(page.start());
        ChatBubble* bubble = page.bubble(0);
        ASSERT_NE(bubble, nullptr);
        // The parts exist only when they are needed, so a null pointer is how a bubble says that
        // it has no text or no voice note.
        EXPECT_EQ(bubble->textView() != nullptr, c.text);
        EXPECT_EQ(bubble->content().media, c.media);
        EXPECT_EQ(bubble->voiceLabel() != nullptr, c.media == ChatBubble::Media::Voice);
        if (c.media == ChatBubble::Media::Voice) {
            EXPECT_EQ(bubble->voiceLabel()->text(), "Voice note");
            EXPECT_EQ(bubble->voiceLabel()->color(), qColor(PremiumPalette::dark().accentAlt));
            EXPECT_TRUE(bubble->voiceLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
            ASSERT_NE(bubble->playButton(), nullptr);
        }
        if (!c.text && c.media == ChatBubble::Media::None) {
            // An empty bubble is its padding alone.
            EXPECT_EQ(bubble->size(), QSize(2 * ChatBubble::kPaddingX, 2 * ChatBubble::kPaddingY));
        }
        if (c.text) {
            EXPECT_EQ(bubble->textView()->text(), c.message.text);
            EXPECT_TRUE(bubble->textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
    }
}

TEST(ChatBubbles, PicturesComeFromTheirAddressBelowTheText) {
    Server server;
    // One picture lies under the API and is named by a path, the other lies outside it and is
    // named by a full address. Both must be fetched from where they are, one request each.
    server.media["/api/media/red.png"] = Response::http(200, "OK", png({120, 80}, Qt::red));
    server.media["/elsewhere/blue.png"] = Response::http(200, "OK", png({900, 300}, Qt::blue));
    server.say(
        {{QStringLiteral("admin"), QStringLiteral("image"), QStringLiteral("look"),
          QStringLiteral("/api/media/red.png")},
         {QStringLiteral("client"), QStringLiteral("image"), {}, server.root() + "/elsewhere/blue.png"}});
    Page page(server);
    ASSERT_TRUE(page.start());
    ASSERT_TRUE(page.waitForPicture(0));
    ASSERT_TRUE(page.waitForPicture(1));

    ChatBubble* red = page.bubble(0);
    ASSERT_EQ(red->content().picture, ChatBubble::PictureState::Ready);
    // A small picture keeps its own size. The other is 900 by 300, so it is scaled down to the
    // content width, and its 3 to 1 shape makes the height a third of that.
    EXPECT_EQ(red->layout().media.size(), QSize(120, 80)) << "never enlarged";
    EXPECT_LT(red->layout().text.bottom(), red->layout().media.top());
    EXPECT_TRUE(sameColour(page.pixel(red, red->layout().media.center()), Qt::red));
    ChatBubble* blue = page.bubble(1);
    ASSERT_EQ(blue->content().picture, ChatBubble::PictureState::Ready);
    EXPECT_EQ(blue->layout().media.size(),
              QSize(ChatBubble::kContentMaxWidth, ChatBubble::kContentMaxWidth / 3));
    EXPECT_EQ(blue->width(), ChatBubble::kMaxWidth);
    EXPECT_TRUE(sameColour(page.pixel(blue, blue->layout().media.center()), Qt::blue));
    EXPECT_EQ(server.requests("GET", "/api/media/red.png").size(), 1);
    EXPECT_EQ(server.requests("GET", "/elsewhere/blue.png").size(), 1);
}

// A picture that cannot be loaded shows its address, selectable, in accentAlt; a failed
// address is not asked for again, and a good one only once, however often it is shown.
TEST(ChatBubbles, AFailedPictureShowsItsAddressAndNothingIsFetchedTwice) {
    Server server;
    server.media["/api/media/ok.png"] = Response::http(200, "OK", png({40, 40}, Qt::green));
    server.media["/api/media/garbage.png"] = Response::http(200, "OK", "not a picture at all");
    // This path is not registered, so the server answers 404. The name has 80 letters in a row,
    // which makes the shown address too long for one line and without a space to break at.
    const QString missing =
        QStringLiteral("/api/media/") + QString(80, QLatin1Char('m')) + QStringLiteral(".png");
    const QList<Message> list{
        {QStringLiteral("admin"), QStringLiteral("image"), {}, missing},
        {QStringLiteral("admin"), QStringLiteral("image"), {}, QStringLiteral("/api/media/garbage.png")},
        {QStringLiteral("admin"), QStringLiteral("image"), {}, QStringLiteral("/api/media/ok.png")},
        {QStringLiteral("client"), QStringLiteral("image"), {}, QStringLiteral("/api/media/ok.png")},
    };
    server.say(list);
    // Refreshes come quickly here, but the picture clock stays at zero. Without the pause having
    // passed, a failed address must not be asked for again.
    Page page(server, 40ms);
    ASSERT_TRUE(page.start());
    for (int row = 0; row < 4; ++row) {
        ASSERT_TRUE(page.waitForPicture(row)) << row;
    }
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ChatBubble* bubble = page.bubble(row);
        EXPECT_EQ(bubble->content().picture, ChatBubble::PictureState::Failed);
        BubbleText* address = bubble->addressView();
        ASSERT_NE(address, nullptr);
        // A failed picture shows the full address it was fetched from, not the path the message
        // carried.
        EXPECT_EQ(address->text(), server.responder.url(QString()) + list[row].mediaUrl);
        EXPECT_EQ(address->color(), qColor(PremiumPalette::dark().accentAlt));
        EXPECT_TRUE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
        // A long address wraps inside the bubble instead of running out of it.
        EXPECT_LE(bubble->width(), ChatBubble::kMaxWidth);
        EXPECT_LE(address->document()->size().width(), address->width());
    }
    // Two more loads bring the same messages again. If a refresh forgot what the cache knows, the
    // counts below would rise. Rows 2 and 3 share one address and must also share its single
    // fetch.
    ASSERT_TRUE(page.waitForLoad());
    ASSERT_TRUE(page.waitForLoad());
    EXPECT_EQ(server.requests("GET", "/api/media/ok.png").size(), 1);
    EXPECT_EQ(server.requests("GET", "/api/media/garbage.png").size(), 1);
    EXPECT_EQ(server.requests("GET", missing.toLatin1()).size(), 1);
}

// A picture whose fetch failed, say while the server restarted, is fetched again on a later
// refresh, each time after a longer pause, and shows once it comes.
TEST(ChatBubbles, AFailedPictureIsTriedAgainOnALaterRefresh) {
    Server server;
    const QByteArray target = "/api/media/later.png";
    server.media[target] = Response::json(503, R"({"error":"starting"})");
    server.say({{QStringLiteral("admin"), QStringLiteral("image"), {}, QString::fromLatin1(target)}});
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    ASSERT_TRUE(page.waitForPicture(0));
    ASSERT_EQ(page.bubble(0)->content().picture, ChatBubble::PictureState::Failed);
    const auto fetches = [&] { return server.requests("GET", target).size(); };
    const qint64 pause = PictureCache::kFirstRetryPause.count();

    // The clock when a refresh runs, and how many fetches there have been after it.
    const QList<std::pair<qint64, qsizetype>> steps{
        {pause - 1, 1}, {pause, 2}, {3 * pause - 1, 2}, {3 * pause, 3}, {7 * pause - 1, 3}};
    for (const auto& [at, expected] : steps) {
        SCOPED_TRACE(at);
        page.steady = at;
        // Reaching the count is not enough, as one fetch too many could follow. Two more loads are
        // awaited before the exact comparison, since the first of them may have begun before the
        // clock was moved.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fetches() >= expected; }, 5000));
        ASSERT_TRUE(page.waitForLoad());
        ASSERT_TRUE(page.waitForLoad());
        EXPECT_EQ(fetches(), expected);
        ASSERT_NE(page.bubble(0), nullptr);
        EXPECT_EQ(page.bubble(0)->content().picture, ChatBubble::PictureState::Failed);
        EXPECT_NE(page.bubble(0)->addressView(), nullptr);
    }

    // The good reply is put in place before the clock reaches 7p. The other way round, a refresh
    // in between could fetch the 503 again, and the next try would wait for a still longer pause.
    server.media[target] = Response::http(200, "OK", png({60, 40}, Qt::green));
    page.steady = 7 * pause;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page.bubble(0) && page.bubble(0)->content().picture == ChatBubble::PictureState::Ready;
        },
        5000));
    // One first fetch and the retries at p, 3p and 7p make four. Once the picture is there, the
    // address view goes away.
    EXPECT_EQ(fetches(), 4);
    ChatBubble* bubble = page.bubble(0);
    EXPECT_EQ(bubble->addressView(), nullptr);
    EXPECT_EQ(bubble->layout().media.size(), QSize(60, 40));
    EXPECT_TRUE(sameColour(page.pixel(bubble, bubble->layout().media.center()), Qt::green));
}

// ---- Sending

namespace {

// Gives the text after "boundary=" in the content type, or nothing if the request is not a
// multipart form. The boundary differs from send to send, so the expected body has to be built
// from the one received.
QByteArray boundaryOf(const RawHttpResponder::Request& request) {
    const QByteArray type = request.headers.at("content-type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

// Builds the bytes expected for one form field: the boundary line, the headers, a blank line, the
// value and a line end. An empty value comes with two more headers, and its blank line and final
// line end stay. Part order and header order count, as the whole body is compared.
QByteArray field(const QByteArray& boundary, const QByteArray& name, const QByteArray& value) {
    QByteArray part = "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + name + "\"\r\n";
    if (value.isEmpty()) {
        part += "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n";
    }
    return part + "\r\n" + value + "\r\n";
}

} // namespace

// The form of a send, byte for byte, with and without a file; after it the field is empty, the
// hint is "Message" again and the list shows the server's reply.
TEST(ChatSend, SendsTheFormAndShowsTheReply) {
    Server server;
    server.sendReply = Response::json(200, conversation({mine(QStringLiteral("hello"))}));
    Page page(server);
    ASSERT_TRUE(page.start());
    const QByteArray picture = png({8, 8}, Qt::yellow);
    const QString path = page.temp.write(QStringLiteral("pic.png"), picture);

    // The spaces around the word are typed on purpose: the form below must hold "hello" without
    // them.
    QTest::keyClicks(page.field(), QStringLiteral("  hello  "));
    ASSERT_TRUE(page.send());
    // The fake dialog answers during the click, so its answer has to be set beforehand. The
    // placeholder then names the file without waiting.
    page.dialog->answer = path;
    QTest::mouseClick(page.imageButton(), Qt::LeftButton);
    EXPECT_EQ(page.field()->placeholderText(), "pic.png");
    ASSERT_TRUE(page.send());

    const auto posts = server.requests("POST", "/api/chat/messages");
    ASSERT_EQ(posts.size(), 2);
    const QByteArray first = boundaryOf(posts[0]);
    // Also stops the test when boundaryOf found none, since the bodies below would otherwise be
    // compared with an empty boundary.
    ASSERT_EQ(first.size(), 70);
    EXPECT_EQ(posts[0].body, field(first, "personId", "7") + field(first, "sender", "client") +
                                 field(first, "kind", "text") + field(first, "text", "hello") + "--" + first +
                                 "--\r\n");
    const QByteArray second = boundaryOf(posts[1]);
    EXPECT_NE(second, first);
    // The second send has a file and no text. The text field is still sent, empty, and the file
    // part follows the fields. Its line end comes before the closing boundary and is not part of
    // the picture.
    EXPECT_EQ(posts[1].body,
              field(second, "personId", "7") + field(second, "sender", "client") +
                  field(second, "kind", "image") + field(second, "text", "") + "--" + second +
                  "\r\ncontent-type: application/octet-stream\r\n"
                  "content-disposition: form-data; name=\"media\"; filename=\"pic.png\"\r\n\r\n" +
                  picture + "\r\n--" + second + "--\r\n");
    EXPECT_EQ(posts[1].headers.at("content-length"), QByteArray::number(posts[1].body.size()));

    EXPECT_EQ(page.field()->text(), "");
    EXPECT_EQ(page.field()->placeholderText(), "Message");
    EXPECT_FALSE(page.page->attachment().has_value());
    EXPECT_EQ(page.page->attachmentKind(), "text");
    // The server's conversation is still empty and no refresh is due for an hour, so the one
    // message can only come from the reply to the send.
    ASSERT_EQ(page.page->messages().size(), 1);
    ASSERT_NE(page.bubble(0), nullptr);
    EXPECT_EQ(page.bubble(0)->textView()->text(), "hello");
}

TEST(ChatSend, OnlySpacesAndNoAttachmentSendNothing) {
    Server server;
    Page page(server);
    ASSERT_TRUE(page.start());
    page.field()->setText(QStringLiteral("   \t "));
    // The button and the Return key are both tried, as either could start a send. The short wait
    // gives a request sent by mistake the time to arrive before the count is taken.
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
    QTest::keyClick(page.field(), Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(server.requests("POST", "/api").isEmpty());
    EXPECT_FALSE(page.page->sending());
    // The field is left exactly as typed: trimming serves the decision and the form, not what the
    // user sees.
    EXPECT_EQ(page.field()->text(), "   \t ");
}

// A failed send keeps what the user wrote and attached; only the logout marker logs out.
TEST(ChatSend, AFailureKeepsTextAndAttachment) {
    struct Case {
        const char* name;
        Response reply;
        int bars;
        QString bar; // empty: any text
        int logouts;
    };
    // An error text from the server is shown as it came, except that a 401 gets wording of its
    // own. A reply of 200 whose body is an object and not a list is a failure as well. The last
    // case logs out and shows no bar, yet keeps text and attachment like the others.
    const QList<Case> cases{
        {"server error", Response::json(500, R"({"error":"disk full"})"), 1, "disk full", 0},
        {"wrong password wording", Response::json(401, R"({"error":"wrong password"})"), 1,
         "Wrong password or authenticator code", 0},
        {"reply of the wrong shape", Response::json(200, "{}"), 1, {}, 0},
        {"not active", Response::json(403, R"({"error":"client is not active"})"), 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.sendReply = c.reply;
        Page page(server);
        ASSERT_TRUE(page.start());
        page.dialog->answer = page.temp.write(QStringLiteral("pic.png"), png({4, 4}, Qt::red));
        QTest::mouseClick(page.imageButton(), Qt::LeftButton);
        QTest::keyClicks(page.field(), QStringLiteral("keep me"));
        ASSERT_TRUE(page.send());
        EXPECT_EQ(page.logouts, c.logouts);
        ASSERT_EQ(page.bars().size(), c.bars);
        // An empty expected text means that one bar must appear but its words are not fixed. The
        // count has already been checked above.
        if (c.bars > 0 && !c.bar.isEmpty()) {
            EXPECT_EQ(page.bars().first(), c.bar);
        }
        EXPECT_EQ(page.field()->text(), "keep me");
        EXPECT_EQ(page.page->attachment(), page.dialog->answer);
        EXPECT_EQ(page.page->attachmentKind(), "image");
        EXPECT_FALSE(page.page->sending());
        EXPECT_FALSE(page.sendButton()->isBusy());
    }
}

// A send clears what it sent and nothing more: text typed and a picture attached while it went
// stay for the next message.
TEST(ChatSend, OnlyWhatWasSentIsCleared) {
    struct Case {
        const char* name;
        // What the user does between the click on Send and the reply.
        std::function<void(Page&)> meanwhile;
        QString field;
        bool newPicture;
    };
    // The field is cleared only if it still holds what was sent. Once "hello" has become "hello
    // and more" the whole text stays; the part already sent is not cut off its front.
    const QList<Case> cases{
        {"nothing", [](Page&) {}, "", false},
        {"more typed", [](Page& page) { QTest::keyClicks(page.field(), QStringLiteral(" and more")); },
         "hello and more", false},
        {"the text replaced",
         [](Page& page) {
             page.field()->selectAll();
             QTest::keyClicks(page.field(), QStringLiteral("next"));
         },
         "next", false},
        {"another picture", [](Page& page) { QTest::mouseClick(page.imageButton(), Qt::LeftButton); }, "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.sendReply = Response::json(200, conversation({mine(QStringLiteral("hello"))}));
        // Holds the reply back long enough for the user's actions to happen while the send is
        // under way. If they took longer, the assertion after them says so, instead of letting the
        // case test something else.
        server.sendReply.delay = 500ms;
        Page page(server);
        ASSERT_TRUE(page.start());
        const QString sent = page.temp.write(QStringLiteral("sent.png"), png({4, 4}, Qt::red));
        const QString other = page.temp.write(QStringLiteral("other.png"), png({4, 4}, Qt::blue));
        page.dialog->answer = sent;
        QTest::mouseClick(page.imageButton(), Qt::LeftButton);
        QTest::keyClicks(page.field(), QStringLiteral("hello"));

        // Page::send() cannot be used here, as it clicks and waits in one go and leaves no moment
        // in between for the user to act.
        QSignalSpy finished(page.page, &ChatPage::sendFinished);
        QTest::mouseClick(page.sendButton(), Qt::LeftButton);
        ASSERT_TRUE(page.page->sending());
        // From now on the dialog gives another file. Only the case that clicks the image button
        // takes it, so in the others the attachment must end up empty.
        page.dialog->answer = other;
        c.meanwhile(page);
        ASSERT_TRUE(page.page->sending()) << "the send ended too soon for the test";
        ASSERT_TRUE(finished.wait(5000));

        const auto posts = server.requests("POST", "/api/chat/messages");
        ASSERT_EQ(posts.size(), 1);
        EXPECT_TRUE(posts[0].body.contains("\r\n\r\nhello\r\n"));
        EXPECT_TRUE(posts[0].body.contains("filename=\"sent.png\""));
        EXPECT_EQ(page.field()->text(), c.field);
        if (c.newPicture) {
            EXPECT_EQ(page.page->attachment(), other);
            EXPECT_EQ(page.page->attachmentKind(), "image");
            EXPECT_EQ(page.field()->placeholderText(), "other.png");
        } else {
            EXPECT_FALSE(page.page->attachment().has_value());
            EXPECT_EQ(page.page->attachmentKind(), "text");
            EXPECT_EQ(page.field()->placeholderText(), "Message");
        }
    }
}

// Enter while a send runs does nothing, so the message goes once. The button is busy.
TEST(ChatSend, EnterDuringASendDoesNothing) {
    Server server;
    server.sendReply = Response::json(200, conversation({mine(QStringLiteral("once"))}));
    server.sendReply.delay = 300ms;
    Page page(server);
    ASSERT_TRUE(page.start());
    QSignalSpy finished(page.page, &ChatPage::sendFinished);
    QTest::keyClicks(page.field(), QStringLiteral("once"));
    QTest::keyClick(page.field(), Qt::Key_Return);
    EXPECT_TRUE(page.page->sending());
    EXPECT_TRUE(page.sendButton()->isBusy());
    EXPECT_FALSE(page.sendButton()->isEnabled());
    // Return and the keypad's Enter are different keys to Qt, so both are tried.
    QTest::keyClick(page.field(), Qt::Key_Return);
    QTest::keyClick(page.field(), Qt::Key_Enter);
    ASSERT_TRUE(finished.wait(5000));
    // Longer than the reply's delay of 300 ms: a second send started or queued by the keys would
    // have ended by now and would show in both counts.
    QTest::qWait(400);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.requests("POST", "/api/chat/messages").size(), 1);
    EXPECT_FALSE(page.sendButton()->isBusy());
}

// ---- Attachments: the state table of the compose row

TEST(ChatAttachments, PickingAndRecordingReplaceEachOther) {
    Server server;
    Page page(server);
    ASSERT_TRUE(page.start());
    const QString picture = page.temp.write(QStringLiteral("a.png"), png({4, 4}, Qt::red));

    // Cancelled: nothing changes.
    QTest::mouseClick(page.imageButton(), Qt::LeftButton);
    // The fake's answer is still unset, which means cancelled. The click must open the dialog all
    // the same, with the picture types as its only filter.
    EXPECT_EQ(page.dialog->opened, 1);
    ASSERT_EQ(page.dialog->lastFilters.size(), 1);
    EXPECT_EQ(page.dialog->lastFilters[0].label, "Images");
    EXPECT_EQ(page.dialog->lastFilters[0].extensions, QStringList({"png", "jpg", "jpeg", "webp", "gif"}));
    EXPECT_FALSE(page.page->attachment().has_value());
    EXPECT_EQ(page.page->attachmentKind(), "text");

    // Picked, then a recording starts: the picture goes.
    page.dialog->answer = picture;
    QTest::mouseClick(page.imageButton(), Qt::LeftButton);
    EXPECT_EQ(page.page->attachment(), picture);
    EXPECT_EQ(page.page->attachmentKind(), "image");
    // The kind changes to "voice" as soon as the recording starts, although there is no attachment
    // until it stops. The picture picked before is dropped at the start and not at the stop.
    QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
    const QString voice = page.privateFile(QStringLiteral("tarvik-voice-1700000000123.m4a"));
    EXPECT_EQ(page.recorder->starts, QStringList({voice}));
    EXPECT_TRUE(page.page->recording());
    EXPECT_FALSE(page.page->attachment().has_value());
    EXPECT_EQ(page.page->attachmentKind(), "voice");
    EXPECT_EQ(page.voiceButton()->glyph(), "stop_circle");
    EXPECT_EQ(page.field()->placeholderText(), "Message");

    // A picture picked during the recording is attached, and the stop replaces it.
    QTest::mouseClick(page.imageButton(), Qt::LeftButton);
    EXPECT_TRUE(page.page->recording());
    EXPECT_EQ(page.page->attachment(), picture);
    EXPECT_EQ(page.page->attachmentKind(), "image");
    // The stop wins over the picture picked meanwhile: the recording becomes the attachment.
    // FakeRecorder writes its file during stop(), which is why the file exists at the end.
    QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
    EXPECT_FALSE(page.page->recording());
    EXPECT_EQ(page.voiceButton()->glyph(), "mic");
    EXPECT_EQ(page.page->attachment(), voice);
    EXPECT_EQ(page.page->attachmentKind(), "voice");
    EXPECT_EQ(page.field()->placeholderText(), "tarvik-voice-1700000000123.m4a");
    EXPECT_TRUE(QFileInfo::exists(voice));
}

// Without microphone access, or when the recorder fails, nothing changes and nothing shows.
TEST(ChatAttachments, ARecorderThatCannotRecordChangesNothing) {
    struct Case {
        const char* name;
        bool permission;
        bool failStart;
        bool directory;
    };
    // In each case one thing is missing: the permission, a working start, or a folder to record
    // into. A picture is attached beforehand and must survive, since it may only be dropped once a
    // recording really runs.
    const QList<Case> cases{
        {"no microphone access", false, false, true},
        {"start fails", true, true, true},
        {"no temporary directory", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        Page page(server);
        ASSERT_TRUE(page.start());
        page.recorder->permission = c.permission;
        page.recorder->failStart = c.failStart;
        auto* chat = page.page;
        if (!c.directory) {
            // A page whose directory lookup answers nothing.
            ChatPageOptions options;
            // This second page shares the scope and the fakes with the first but gets no shell
            // inputs. Its widgets have the same names as those of the first page, so they are
            // looked up from chat and not through Page.
            options.recorder = page.recorder;
            options.fileDialog = page.dialog;
            options.player = page.player;
            options.temporaryDirectory = [] { return QString(); };
            chat = new ChatPage(page.api, options, &page.scope);
        }
        const QString picture = page.temp.write(QStringLiteral("a.png"), "x");
        page.dialog->answer = picture;
        QTest::mouseClick(chat->findChild<IconButton*>("imageButton"), Qt::LeftButton);
        auto* voice = chat->findChild<IconButton*>("voiceButton");
        QTest::mouseClick(voice, Qt::LeftButton);
        EXPECT_FALSE(chat->recording());
        EXPECT_EQ(voice->glyph(), "mic");
        EXPECT_EQ(chat->attachment(), picture);
        EXPECT_EQ(chat->attachmentKind(), "image");
        EXPECT_TRUE(page.bars().isEmpty());
    }
}

// However a recording ends, the microphone goes and the page stops recording. One that ended
// badly says why; what was recorded is attached when it is a whole recording.
TEST(ChatAttachments, ARecordingThatEndsBadlySaysWhyAndKeepsWhatWasRecorded) {
    struct Case {
        const char* name;
        // Ends the recording from the device's side by calling the callback the page gave the
        // recorder. With no function set, the test presses the voice button instead.
        std::function<void(FakeRecorder&)> end; // none: the user presses stop
        bool failStop;
        bool answersFile;
        bool attached;
        QString bar;
    };
    // With a whole file FakeRecorder answers its path along with the reason, so the page both
    // attaches and complains. With a cut one it answers the reason alone. A stop that gives
    // neither a file nor a reason is quiet: no attachment and no bar.
    const QList<Case> cases{
        {"the microphone went, the file is whole",
         [](FakeRecorder& r) { r.endByItself(QStringLiteral("The audio device was removed"), true); }, false, true,
         true, "The recording stopped: The audio device was removed"},
        {"the disk filled up, the file is cut",
         [](FakeRecorder& r) { r.endByItself(QStringLiteral("No space left on device"), false); }, false, true,
         false, "The recording stopped: No space left on device"},
        {"the stop finds the recorder hanging", nullptr, true, true, false,
         "The recording stopped: the recorder hangs"},
        {"the stop answers no file", nullptr, false, false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        Page page(server);
        ASSERT_TRUE(page.start());
        QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
        ASSERT_TRUE(page.page->recording());
        // Taken while the recording runs, so that the comparison below counts only releases made
        // by ending it. FakeRecorder counts one in stop() too, even when the stop fails.
        const int releases = page.recorder->releases;
        QSignalSpy settled(page.page, &ChatPage::attachmentSettled);
        page.recorder->failStop = c.failStop;
        page.recorder->answerPath = c.answersFile;
        if (c.end) {
            c.end(*page.recorder);
        } else {
            QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
        }
        // The page may settle during the call above, and wait() only notices signals that come
        // after it has begun. So the count is looked at first.
        ASSERT_TRUE(settled.count() > 0 || settled.wait(2000));
        EXPECT_FALSE(page.page->recording());
        EXPECT_EQ(page.voiceButton()->glyph(), "mic");
        EXPECT_GT(page.recorder->releases, releases) << "the microphone is let go";
        EXPECT_EQ(page.page->attachment().has_value(), c.attached);
        // The kind stays "voice" even when nothing could be attached: it is set when the recording
        // starts, and a failed end does not take it back.
        EXPECT_EQ(page.page->attachmentKind(), "voice");
        EXPECT_EQ(page.bars(), c.bar.isEmpty() ? QStringList() : QStringList{c.bar});
    }
}

// A send during a recording sends the text alone; the recording goes on, its kind "text" again.
TEST(ChatAttachments, ASendDuringARecordingSendsTextAndKeepsRecording) {
    Server server;
    Page page(server);
    ASSERT_TRUE(page.start());
    QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
    QTest::keyClicks(page.field(), QStringLiteral("while recording"));
    ASSERT_TRUE(page.send());
    const auto posts = server.requests("POST", "/api/chat/messages");
    ASSERT_EQ(posts.size(), 1);
    // The kind was "voice" while recording, but with no file to send it must go out as "text", or
    // the server would get a voice note without its media.
    EXPECT_TRUE(posts[0].body.contains("name=\"kind\"\r\n\r\ntext\r\n"));
    EXPECT_FALSE(posts[0].body.contains("name=\"media\""));
    EXPECT_TRUE(page.page->recording());
    EXPECT_EQ(page.page->attachmentKind(), "text");
    // The recording outlived the send, so stopping it attaches the voice note for the next message
    // and sets the kind again.
    QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
    EXPECT_EQ(page.page->attachmentKind(), "voice");
    EXPECT_TRUE(page.page->attachment().has_value());
}

TEST(ChatAttachments, ADroppedOrPastedPictureIsAttached) {
    Server server;
    Page page(server);
    ASSERT_TRUE(page.start());
    // The extension is in capitals on purpose: a picture is known by its extension whatever the
    // case. The content is not a real picture, and the file must be attached all the same.
    const QString file = page.temp.write(QStringLiteral("dropped.JPG"), "jpeg bytes");
    const QString other = page.temp.write(QStringLiteral("notes.txt"), "text");

    // A file that is not a picture is refused; a picture file is taken as it is.
    for (const QString& path : {other, file}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // Qt delivers a drop only to a widget that accepted the drag before, so the events are
        // sent in that order and the drop is left out when the drag was refused. The text file
        // comes first, so that it has no attachment to fall back on.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.page, &enter);
        EXPECT_EQ(enter.isAccepted(), path == file);
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(page.page, &drop);
        }
    }
    EXPECT_EQ(page.page->attachment(), file);
    EXPECT_EQ(page.page->attachmentKind(), "image");

    // Dropped on the field, a picture is attached rather than typed in as its path.
    const QString second = page.temp.write(QStringLiteral("second.webp"), "webp bytes");
    QMimeData onField;
    // The data carries the path as text as well as the address. A plain line edit would insert
    // that text, so the field staying empty shows that the page took the drop.
    onField.setUrls({QUrl::fromLocalFile(second)});
    onField.setText(second);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &onField, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.field(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &onField, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.field(), &drop);
    EXPECT_EQ(page.page->attachment(), second);
    EXPECT_EQ(page.field()->text(), "");

    // Pasted text goes into the field; a pasted picture is written as PNG first.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted words"));
    page.field()->setFocus();
    QTest::keyClick(page.field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page.field()->text(), "pasted words");
    // Pasting words leaves the attachment alone; only a pasted picture replaces it.
    EXPECT_EQ(page.page->attachment(), second);

    QImage shot(30, 20, QImage::Format_RGB32);
    shot.fill(Qt::magenta);
    QGuiApplication::clipboard()->setImage(shot);
    // The name of the written file comes from the clock at the moment of pasting, so it is set
    // before the key press.
    page.now = 1700000000999;
    QTest::keyClick(page.field(), Qt::Key_V, Qt::ControlModifier);
    const QString written = page.privateFile(QStringLiteral("tarvik-image-1700000000999.png"));
    EXPECT_EQ(page.page->attachment(), written);
    EXPECT_EQ(page.page->attachmentKind(), "image");
    // Reading the file back as PNG shows that it was written completely and in the format its name
    // says.
    QImage back(written, "PNG");
    EXPECT_EQ(back.size(), shot.size());
    EXPECT_EQ(page.field()->text(), "pasted words");
}

namespace {

// What a case should leave attached: nothing, the user's own file under its own path, or a new
// file the page wrote from the picture data.
enum class Attached { Nothing, PictureFile, PastedPicture };

// The size of 30 by 20 is what the paste test looks for when it reads the written file back.
QImage smallPicture() {
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    return picture;
}

} // namespace

// Text on the clipboard is pasted as text, a spreadsheet's cells with their picture included; a
// picture is attached when it comes without text, or as one picture file. A drop on the message
// field goes by the same rule.
TEST(ChatAttachments, TextOnTheClipboardIsPastedAsText) {
    struct Case {
        const char* name;
        // A function and not a value, because QMimeData cannot be copied and the cases run twice,
        // once pasted and once dropped. Each call makes a new object that the caller has to own.
        std::function<QMimeData*(const QString& pictureFile)> data;
        QString field;
        Attached attached;
    };
    // Text wins over picture data, so cells copied with their picture stay "12 13". HTML alone
    // does not count as text, so a picture from a web page is attached. A single picture file is
    // attached although its path comes along as text.
    const QList<Case> cases{
        {"text",
         [](const QString&) {
             auto* data = new QMimeData;
             data->setText(QStringLiteral("12 13"));
             return data;
         },
         "12 13", Attached::Nothing},
        {"cells with their picture",
         [](const QString&) {
             auto* data = new QMimeData;
             data->setText(QStringLiteral("12 13"));
             data->setHtml(QStringLiteral("<table><tr><td>12</td><td>13</td></tr></table>"));
             data->setImageData(smallPicture());
             return data;
         },
         "12 13", Attached::Nothing},
        {"a picture",
         [](const QString&) {
             auto* data = new QMimeData;
             data->setImageData(smallPicture());
             return data;
         },
         "", Attached::PastedPicture},
        {"a picture from a web page",
         [](const QString&) {
             auto* data = new QMimeData;
             data->setHtml(QStringLiteral("<img src=\"https://example.invalid/a.png\">"));
             data->setImageData(smallPicture());
             return data;
         },
         "", Attached::PastedPicture},
        {"a picture file",
         [](const QString& file) {
             auto* data = new QMimeData;
             data->setUrls({QUrl::fromLocalFile(file)});
             data->setText(file);
             return data;
         },
         "", Attached::PictureFile},
    };
    for (const bool drop : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(drop ? "dropped: " : "pasted: ") + c.name);
            Server server;
            Page page(server);
            ASSERT_TRUE(page.start());
            const QString file = page.temp.write(QStringLiteral("copied.png"), png({4, 4}, Qt::red));
            page.field()->setFocus();
            if (drop) {
                // Drag events only point at their data, so it is kept alive here until the drop
                // has been handled. In the other branch the clipboard takes ownership.
                const std::unique_ptr<QMimeData> data(c.data(file));
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(page.field(), &enter);
                ASSERT_TRUE(enter.isAccepted());
                QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(page.field(), &dropped);
            } else {
                QGuiApplication::clipboard()->setMimeData(c.data(file));
                QTest::keyClick(page.field(), Qt::Key_V, Qt::ControlModifier);
            }
            EXPECT_EQ(page.field()->text(), c.field);
            switch (c.attached) {
            case Attached::Nothing:
                EXPECT_FALSE(page.page->attachment().has_value());
                EXPECT_EQ(page.page->attachmentKind(), "text");
                break;
            case Attached::PictureFile:
                EXPECT_EQ(page.page->attachment(), file);
                EXPECT_EQ(page.page->attachmentKind(), "image");
                break;
            case Attached::PastedPicture:
                // The file is named after the page's clock, which this test does not move, so the
                // name is known in advance.
                EXPECT_EQ(page.page->attachment(),
                          page.privateFile(QStringLiteral("tarvik-image-%1.png").arg(page.now)));
                EXPECT_EQ(page.page->attachmentKind(), "image");
                EXPECT_EQ(QImage(page.page->attachment().value_or(QString()), "PNG").size(), QSize(30, 20));
                break;
            }
        }
    }
}

#ifdef Q_OS_UNIX

namespace {

using Node = FileNode;

} // namespace

// What the user records or pastes is written where only they can read it: a folder of their own
// (0700) in the shared temporary folder, and in it a new file (0600). A link planted under the
// next name is not followed: nothing is written through it and nothing new is attached.
TEST(ChatPrivacy, RecordingsAndPastedPicturesAreTheUsersAlone) {
    struct Case {
        const char* name;
        QString prefix;
        QString suffix;
        // Makes one file the way the user would: by recording and stopping, or by pasting. It runs
        // twice, the second time with a link lying where the file should go.
        std::function<void(Page&)> make;
        int bars; // shown when the file cannot be made
    };
    const QList<Case> cases{
        {"voice note", "tarvik-voice-", ".m4a",
         [](Page& page) {
             QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
             QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
         },
         2}, // refused, each press says so
        {"pasted picture", "tarvik-image-", ".png",
         [](Page& page) {
             QGuiApplication::clipboard()->setImage(smallPicture());
             page.field()->setFocus();
             QTest::keyClick(page.field(), Qt::Key_V, Qt::ControlModifier);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        Page page(server);
        ASSERT_TRUE(page.start());
        // The shared temporary folder: anyone may add to it.
        ASSERT_EQ(::chmod(QFile::encodeName(page.temp.root()).constData(), 01777), 0);

        c.make(page);
        ASSERT_TRUE(page.page->attachment().has_value());
        const QString path = *page.page->attachment();
        const QString folder = QFileInfo(path).absolutePath();
        EXPECT_EQ(QFileInfo(path).fileName(), c.prefix + QString::number(page.now) + c.suffix);
        EXPECT_EQ(folder, PrivateFolder::pathUnder(page.temp.root()));
        const std::optional<Node> dir = nodeAt(folder);
        ASSERT_TRUE(dir.has_value());
        EXPECT_TRUE(dir->dir);
        EXPECT_EQ(dir->owner, ::geteuid());
        // The modes are compared whole, so any right for the group or for others fails the test.
        // For the voice note the file's mode has to come from the page, as FakeRecorder opens the
        // path without setting permissions.
        EXPECT_EQ(dir->mode, 0700u);
        const std::optional<Node> file = nodeAt(path);
        ASSERT_TRUE(file.has_value());
        EXPECT_TRUE(file->file);
        EXPECT_EQ(file->mode, 0600u);
        EXPECT_GT(QFileInfo(path).size(), 0);

        TempTree elsewhere;
        const QString victim = elsewhere.write(QStringLiteral("victim"), "keep me");
        // Moving the clock by one gives a new name, which the test can work out, so the link is in
        // place under it before the page gets there.
        page.now += 1;
        const QString next = folder + QLatin1Char('/') + c.prefix + QString::number(page.now) + c.suffix;
        ASSERT_TRUE(QFile::link(victim, next));
        const int starts = int(page.recorder->starts.size());
        c.make(page);
        // The refused attempt leaves the earlier file attached. The recorder must not even have
        // been started, because it would open the path and write through the link.
        EXPECT_EQ(page.page->attachment(), path);
        EXPECT_FALSE(page.page->recording());
        EXPECT_EQ(page.recorder->starts.size(), starts);
        EXPECT_EQ(elsewhere.read(QStringLiteral("victim")), "keep me");
        // The link itself is still there: the page neither replaced it with a file nor removed it.
        EXPECT_TRUE(nodeAt(next).value_or(Node{}).link);
        EXPECT_EQ(page.bars().size(), c.bars);
    }
}

#endif

// ---- Loading and the list

TEST(ChatLoad, FailuresAreSilentAndOnlyTheMarkerLogsOut) {
    Server server;
    server.say({theirs(QStringLiteral("first"))});
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    ASSERT_EQ(page.page->messages().size(), 1);

    // A failed load must end in messagesLoaded as well, or this wait would run out. The list keeps
    // the last good messages, since replacing them with nothing would blank the page at each
    // hiccup.
    server.messages = Response::json(500, R"({"error":"boom"})");
    ASSERT_TRUE(page.waitForLoad());
    server.messages = Response::http(200, "OK", "not json", {{"content-type", "application/json"}});
    ASSERT_TRUE(page.waitForLoad());
    EXPECT_EQ(page.page->messages().size(), 1);
    EXPECT_TRUE(page.bars().isEmpty());
    EXPECT_EQ(page.logouts, 0);

    // The status is 500 here and 403 in the send test: the words of the error cause the logout,
    // not the number. More than one refresh may see the reply before the test goes on, so only "at
    // least once" is asked for.
    server.messages = Response::json(500, R"({"error":"client is not active"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.logouts > 0; }, 5000));
    EXPECT_TRUE(page.bars().isEmpty());
}

// While the server holds a load, refresh ticks add no calls of their own; once it answers, the
// next tick loads again.
TEST(ChatLoad, ATickWhileALoadRunsIsSkipped) {
    Server server;
    // The answer takes 1000 ms while the timer fires about every 20, so some fifteen ticks fall
    // into the 300 ms below. Each of them would add a request if loads could overlap.
    server.messages.delay = 1000ms;
    Page page(server, 20ms);
    const auto loads = [&] { return server.requests("GET", "/api/chat/messages").size(); };
    // Page::start() would wait for the load to end, but this test has to look while it still runs,
    // so it sets the inputs itself.
    QSignalSpy loaded(page.page, &ChatPage::messagesLoaded);
    page.page->setShellInputs(
        {PremiumPalette::dark(), AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, false});
    QTest::qWait(300);
    EXPECT_EQ(loads(), 1) << "ticks during the held first load";
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads() == 2; }, 5000)) << "no tick loaded after the first load";
    QTest::qWait(300);
    EXPECT_EQ(loads(), 2) << "ticks during a held refresh";
    // The count rising to 3 shows that skipping ticks does not stop the timer: refreshing goes on
    // after a slow reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads() == 3; }, 5000)) << "no tick loaded after the refresh";
}

// The list opens at its newest messages and then never moves by itself: where the user reads
// back, new messages stay below the view and raise the pill, which (like Ctrl+End) scrolls to the
// end.
TEST(ChatList, NewMessagesStayBelowUntilAskedFor) {
    Server server;
    server.say(numbered(40));
    Page page(server, 40ms);
    ASSERT_TRUE(page.start());
    QScrollBar* bar = page.list()->verticalScrollBar();
    // Without anything to scroll, the checks on the position would hold whatever the list did.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(page.list()->hasNewMessagesBelow());
    bar->setValue(0);

    // The first 40 messages are the same with the same ids, so the list has to take this as two
    // rows added at the end and must not start over.
    server.say(numbered(42));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.page->messages().size() == 42; }, 5000));
    EXPECT_EQ(bar->value(), 0);
    // Row 40 is the first new one, and its top lies at or below the end of the viewport, so
    // nothing of it is visible.
    const QRect arrived = page.list()->visualRect(page.list()->model()->index(40, 0));
    EXPECT_GE(arrived.top(), page.list()->viewport()->height());
    NewMessagesPill* pill = page.find<NewMessagesPill>("newMessagesPill");
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->text(), "New messages");

    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(pill->isVisible());
    ASSERT_NE(page.bubble(41), nullptr);
    EXPECT_LE(page.bubble(41)->geometry().bottom(), page.list()->viewport()->height());

    // Back to the top, and from the field Ctrl+End goes to the end as well.
    bar->setValue(0);
    // The key goes to the field, which knows Ctrl+End as a cursor move. The page has to catch it
    // there and scroll the list.
    page.field()->setFocus();
    QTest::keyClick(page.field(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(ChatList, RefreshesKeepThePlace) {
    Server server;
    server.say(numbered(60));
    Page page(server, 40ms);
    ASSERT_TRUE(page.start());
    QScrollBar* bar = page.list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // The place is remembered as the row at the top edge and how far it is shifted, which is zero
    // or negative when the row is partly scrolled out.
    const QModelIndex top = page.list()->indexAt(QPoint(10, 0));
    const int offset = page.list()->visualRect(top).top();

    server.say(numbered(61));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.page->messages().size() == 61; }, 5000));
    // One more load without changes, as a refresh that brings nothing new must not move the view
    // either.
    ASSERT_TRUE(page.waitForLoad());
    // What the user sees stays: the same first row, at the same place. The scroll value itself may
    // move, as rows above that were estimated get measured meanwhile.
    EXPECT_EQ(page.list()->indexAt(QPoint(10, 0)), top);
    EXPECT_EQ(page.list()->visualRect(top).top(), offset);
    EXPECT_TRUE(page.list()->hasNewMessagesBelow());
    // The user scrolling to the new message is what takes the pill away.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(page.list()->hasNewMessagesBelow());
}

// The wheel scrolls the list wherever the pointer is, over a bubble's text too. The window
// system's wheel events go up the parents until one takes them; that is done by hand here, as
// Qt passes on only the events that come from the window system.
TEST(ChatList, TheWheelScrollsOverBubbles) {
    Server server;
    server.say(numbered(40));
    Page page(server);
    ASSERT_TRUE(page.start());
    // Read from the top, where the wheel has room to go down.
    page.list()->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    ASSERT_NE(page.bubble(0), nullptr);
    // The innermost widget under the pointer, where the window system would deliver the wheel
    // first.
    QWidget* under = page.bubble(0)->textView()->viewport();
    const QPoint global = under->mapToGlobal(QPoint(4, 4));
    const auto notch = [&] {
        for (QWidget* widget = under; widget; widget = widget->parentWidget()) {
            // A new event for each widget, since the position is in that widget's coordinates and
            // the accepted state must start afresh. The angle of -120 is one notch downwards.
            QWheelEvent wheel(widget->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            if (QApplication::sendEvent(widget, &wheel) && wheel.isAccepted()) {
                return widget;
            }
        }
        return static_cast<QWidget*>(nullptr);
    };
    QWidget* list = page.list()->viewport();
    for (int i = 0; i < 3; ++i) {
        QWidget* taker = notch();
        // The wheel may end at the viewport, further out, or nowhere; only a widget inside the
        // viewport, that is, a bubble or a part of one, is a failure. The message reads the taker
        // only then, when it cannot be null.
        EXPECT_TRUE(taker == nullptr || taker == list || !list->isAncestorOf(taker))
            << "a bubble took the wheel: " << taker->metaObject()->className();
    }
    EXPECT_GT(page.list()->verticalScrollBar()->value(), 0);
}

// Ten thousand messages: bubbles exist only around the view, wherever it is.
TEST(ChatList, ALongConversationMakesBubblesOnlyForTheRowsInView) {
    Server server;
    QList<Message> list = numbered(10000, QStringLiteral("a fairly ordinary message, number"));
    server.say(list);
    Page page(server);
    ASSERT_TRUE(page.start());
    // Counts the bubbles that exist, including any that are closed but not yet deleted. That is
    // why the limit is checked again after a short wait.
    const auto count = [&] { return page.list()->findChildren<ChatBubble*>().size(); };
    EXPECT_GT(count(), 5);
    EXPECT_LT(count(), 40);
    page.list()->scrollToEnd();
    QCoreApplication::processEvents();
    // After the jump to the end there may also be kRowsAround bubbles on either side of the view,
    // hence twice that number on top of the 40.
    EXPECT_LT(count(), 40 + 2 * ChatListView::kRowsAround);
    ASSERT_NE(page.bubble(9999), nullptr);
    EXPECT_EQ(page.bubble(9999)->textView()->text(), list.last().text);
    // Rows around the view are measured, so the last bubble fits its row.
    const QRect row = page.list()->visualRect(page.list()->model()->index(9999, 0));
    // A row's height is the bubble plus the gap below it. A row still at its estimated height
    // would differ, and the last bubble would be cut off or leave a hole.
    EXPECT_EQ(page.bubble(9999)->height() + ChatBubble::kGapBelow, row.height());
    QTest::qWait(50);
    EXPECT_LT(count(), 40 + 2 * ChatListView::kRowsAround) << "closed bubbles are deleted";
}

// The text in view is selectable with the mouse, as any text would be.
TEST(ChatList, TextCanBeSelectedAndCopied) {
    Server server;
    server.say({theirs(QStringLiteral("select these words please"))});
    Page page(server);
    ASSERT_TRUE(page.start());
    BubbleText* text = page.bubble(0)->textView();
    ASSERT_NE(text, nullptr);
    QWidget* surface = text->viewport();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(2, surface->height() / 2));
    // The move says that the left button is held, as a text widget extends its selection only
    // then. Press and release lie two pixels inside the edges, so the drag spans the whole line.
    QMouseEvent move(QEvent::MouseMove, QPointF(surface->width() - 2, surface->height() / 2),
                     surface->mapToGlobal(QPointF(surface->width() - 2, surface->height() / 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier,
                        QPoint(surface->width() - 2, surface->height() / 2));
    EXPECT_EQ(text->textCursor().selectedText(), "select these words please");
}

// Measured text and the widget that shows it break their lines alike, so nothing is cut off.
TEST(ChatBubbleText, MeasureMatchesTheWidget) {
    ThemeScope scope(buildTheme(PremiumPalette::dark()));
    const QFont font = ChatBubble::textFont(&scope);
    const QStringList texts{
        "hi",
        "a message long enough to need a second line when it is laid out in a chat bubble of this width",
        QString(120, QLatin1Char('w')),
        "http://127.0.0.1:45873/api/media/0123456789abcdef0123456789abcdef0123456789abcdef.png",
        "first line\nsecond line\n\nfourth",
        "windows\r\nline ends\r\n",
        "trailing spaces      ",
        "emoji \U0001F600 and \u0639\u0631\u0628\u064A mixed in",
        "tab\tseparated\tvalues",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The list sizes its rows from this measurement without building a widget, so both must
        // agree on each text: long words without spaces, empty lines, Windows line ends, trailing
        // spaces, tabs and text from right to left.
        const QSize measured = BubbleText::measure(text, font, ChatBubble::kContentMaxWidth);
        EXPECT_LE(measured.width(), ChatBubble::kContentMaxWidth);
        BubbleText widget(&scope);
        widget.setFont(font);
        widget.setText(text);
        // One pixel wider than measured, the same pixel that the width check below allows.
        widget.setGeometry(0, 0, measured.width() + 1, measured.height());
        // The widget is never shown here, so its document is given the width to wrap at by hand.
        widget.document()->setTextWidth(widget.viewport()->width());
        // Equal heights mean equally many lines. One line more in the widget would be cut off in
        // the chat.
        EXPECT_EQ(widget.document()->size().toSize().height(), measured.height());
        EXPECT_LE(widget.document()->idealWidth(), measured.width() + 1);
    }
}

// ---- Voice notes

TEST(ChatVoice, OneNotePlaysAtATimeAndLeavingStopsIt) {
    Server server;
    server.say({{QStringLiteral("admin"), QStringLiteral("voice"), {}, QStringLiteral("/api/media/a.m4a")},
                {QStringLiteral("client"), QStringLiteral("voice"), {}, QStringLiteral("/api/media/b.m4a")}});
    Page page(server);
    ASSERT_TRUE(page.start());
    const QString a = server.root() + "/api/media/a.m4a";
    const QString b = server.root() + "/api/media/b.m4a";
    ASSERT_NE(page.bubble(0)->playButton(), nullptr);
    EXPECT_EQ(page.bubble(0)->playButton()->glyph(), "play_arrow");
    EXPECT_FALSE(page.bubble(0)->duration().has_value());

    QTest::mouseClick(page.bubble(0)->playButton(), Qt::LeftButton);
    // The player gets the full address and not the path of the message. The same address later
    // tells which bubble the player's state and duration belong to.
    EXPECT_EQ(page.player->plays, QList<QUrl>({QUrl(a)}));
    EXPECT_TRUE(page.bubble(0)->isPlaying());
    EXPECT_EQ(page.bubble(0)->playButton()->glyph(), "pause");
    page.player->knowDuration(QUrl(a), 7400);
    EXPECT_EQ(page.bubble(0)->duration(), 7400);
    EXPECT_EQ(ChatBubble::durationText(7400), "0:07");

    QTest::mouseClick(page.bubble(1)->playButton(), Qt::LeftButton);
    EXPECT_EQ(page.player->plays, QList<QUrl>({QUrl(a), QUrl(b)}));
    // The fake has one source and one playing state, so starting b says nothing about a directly.
    // Bubble 0 must notice that the source is no longer its own.
    EXPECT_FALSE(page.bubble(0)->isPlaying());
    EXPECT_EQ(page.bubble(0)->playButton()->glyph(), "play_arrow");
    EXPECT_TRUE(page.bubble(1)->isPlaying());
    // A second press pauses it.
    QTest::mouseClick(page.bubble(1)->playButton(), Qt::LeftButton);
    EXPECT_FALSE(page.player->isPlaying());
    EXPECT_FALSE(page.bubble(1)->isPlaying());

    // Pressed a third time so that something is playing when the page is deleted; otherwise the
    // last check would hold by itself.
    QTest::mouseClick(page.bubble(1)->playButton(), Qt::LeftButton);
    ASSERT_TRUE(page.player->isPlaying());
    delete page.page;
    EXPECT_FALSE(page.player->isPlaying());
}

TEST(ChatDurations, AreWrittenAsMinutesAndSeconds) {
    // Milliseconds are rounded to the nearest second: 499 gives 0, 500 gives 1, and 59,400 stays
    // at 59. Hours appear only when there are some, and the minutes then get two digits: 3,723,000
    // ms is 3723 s, or 1 h 2 min 3 s.
    const QList<std::pair<qint64, const char*>> cases{{0, "0:00"},      {499, "0:00"},
                                                      {500, "0:01"},    {59'400, "0:59"},
                                                      {61'000, "1:01"}, {3'723'000, "1:02:03"}};
    for (const auto& [milliseconds, text] : cases) {
        EXPECT_EQ(ChatBubble::durationText(milliseconds), text) << milliseconds;
    }
}

// ---- Life of the page

TEST(ChatLife, RefreshesWhileShownAndReleasesEverythingWhenRemoved) {
    Server server;
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    ASSERT_TRUE(page.waitForLoad());
    EXPECT_TRUE(page.page->refreshing());
    QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
    // The recorder must really be running, or the checks after the deletion would prove nothing.
    ASSERT_TRUE(page.recorder->running.has_value());

    delete page.page;
    EXPECT_GE(page.recorder->releases, 1);
    EXPECT_FALSE(page.recorder->running.has_value());
    const int loads = server.requests("GET", "/api/chat/messages").size();
    // Several intervals of 30 ms pass here, so a timer that outlived the page would add loads to
    // the count.
    QTest::qWait(200);
    EXPECT_EQ(server.requests("GET", "/api/chat/messages").size(), loads);
}

// A page that goes while its load or send is under way is not touched when the reply comes.
TEST(ChatLife, RepliesAfterThePageWentAreDropped) {
    Server server;
    server.say({theirs(QStringLiteral("late"))});
    // Load and send are both held for 200 ms, so the page is deleted while it waits for two
    // replies. start() is not used, as it would wait for the first of them.
    server.messages.delay = 200ms;
    server.sendReply = Response::json(200, "[]");
    server.sendReply.delay = 200ms;
    Page page(server);
    page.page->setShellInputs(
        {PremiumPalette::dark(), AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, false});
    QTest::keyClicks(page.field(), QStringLiteral("bye"));
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
    QPointer<ChatPage> gone = page.page;
    delete page.page;
    // Long enough for both replies to arrive with the page gone. A coroutine that went on with the
    // deleted page would typically crash here. The POST is counted at the end to show that the
    // send had truly gone out.
    QTest::qWait(400);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(server.requests("POST", "/api/chat/messages").size(), 1);
}

// A pasted picture is a file of ours, written only to be sent: it goes once sent, when another
// attachment takes its place, or with the page; it stays for the next try when a send fails. A
// recorded voice note is kept, as designed.
TEST(ChatAttachments, PastedPicturesAreDeletedOnceDoneWith) {
    struct Case {
        const char* name;
        // What happens to the pasted picture next. An ASSERT inside such a function leaves only
        // that function, so the check after it still runs.
        std::function<void(Page&, Server&)> then;
        bool pastedStays;
    };
    const QList<Case> cases{
        {"sent", [](Page& page, Server&) { ASSERT_TRUE(page.send()); }, false},
        {"the send failed",
         [](Page& page, Server& server) {
             server.sendReply = Response::json(500, R"({"error":"database is locked"})");
             ASSERT_TRUE(page.send());
         },
         true},
        {"another paste took its place",
         [](Page& page, Server&) {
             // The clipboard still holds the picture, so the same key pastes it again. The later
             // clock gives the second file a name of its own; otherwise the check for the first
             // file would find the second.
             page.now += 1;
             QTest::keyClick(page.field(), Qt::Key_V, Qt::ControlModifier);
         },
         false},
        {"a picked file took its place",
         [](Page& page, Server&) {
             page.dialog->answer = page.temp.write(QStringLiteral("picked.png"), png({4, 4}, Qt::red));
             QTest::mouseClick(page.imageButton(), Qt::LeftButton);
             // Only files the page wrote itself may be deleted. One that the user picked must
             // stay.
             ASSERT_TRUE(QFileInfo::exists(*page.dialog->answer));
         },
         false},
        {"a recording took its place",
         [](Page& page, Server&) {
             QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
             QTest::mouseClick(page.voiceButton(), Qt::LeftButton);
             ASSERT_EQ(page.page->attachmentKind(), "voice");
             const QString voice = page.page->attachment().value_or(QString());
             ASSERT_TRUE(page.send());
             EXPECT_TRUE(QFileInfo::exists(voice)) << "a sent recording is kept";
         },
         false},
        {"the page ended unsent", [](Page& page, Server&) { delete page.page; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        Page page(server);
        ASSERT_TRUE(page.start());
        QGuiApplication::clipboard()->setImage(smallPicture());
        page.field()->setFocus();
        QTest::keyClick(page.field(), Qt::Key_V, Qt::ControlModifier);
        // Without an attachment this is an empty path, which does not exist, so the next line
        // stops the case instead of letting it pass with nothing to delete.
        const QString pasted = page.page->attachment().value_or(QString());
        ASSERT_TRUE(QFileInfo::exists(pasted));
        c.then(page, server);
        EXPECT_EQ(QFileInfo::exists(pasted), c.pastedStays);
    }
}

#ifdef Q_OS_UNIX
// A disk that fills up while the picture is written: no cut-off PNG is attached, nothing of it
// is left, and the user learns why. (A file size limit stands in for the full disk.)
TEST(ChatAttachments, APictureThatCannotBeWrittenWholeIsNotAttached) {
    Server server;
    Page page(server);
    ASSERT_TRUE(page.start());
    // Smaller than a file's write buffer, so that the writer itself never sees the failure.
    QImage noise(60, 60, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            // A fixed pattern with little to compress, so that the PNG is larger than the limit of
            // 1024 bytes set below; a flat colour would fit and nothing would fail. The pixel at
            // (1, 1) gets red 112648 % 256 = 8, green 1 and blue 0.
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x ^ y) % 256));
        }
    }
    QGuiApplication::clipboard()->setImage(noise);
    page.field()->setFocus();
    {
        // The limit holds for this block alone, around the paste. It is lifted before the checks,
        // so that nothing else the test writes is cut short.
        const FileSizeLimit full(1024);
        QTest::keyClick(page.field(), Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_FALSE(page.page->attachment().has_value());
    const QString path = page.privateFile(QStringLiteral("tarvik-image-%1.png").arg(page.now));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The bar names the path in the system's notation, which is what privateFile gives.
    EXPECT_EQ(page.bars(), QStringList{QStringLiteral("The picture could not be saved to %1").arg(path)});
}
#endif

// A long conversation opens at its newest messages, scrolled to the bottom, long before every row
// is measured; the rest is measured while the user reads, and the top still reaches the first.
// A measure is kept by text: it serves every row of that text, and no row of another text, not even
// one of the same length.
TEST(ChatList, AMeasureServesEveryRowOfItsTextAndNoOther) {
    Server server;
    server.say({theirs(QStringLiteral("abcd")), mine(QStringLiteral("wxyz")), theirs(QStringLiteral("abcd")),
                mine(QStringLiteral("abc"))});
    Page page(server);
    ASSERT_TRUE(page.start());
    ChatBubbleDelegate* delegate = page.list()->bubbleDelegate();
    delegate->setFont(delegate->font()); // forgets every measure
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(delegate->isMeasured(row)) << row;
    }
    delegate->measure(0);
    EXPECT_TRUE(delegate->isMeasured(0));
    EXPECT_TRUE(delegate->isMeasured(2)) << "the same text";
    EXPECT_FALSE(delegate->isMeasured(1)) << "another text of the same length";
    EXPECT_FALSE(delegate->isMeasured(3));
    delegate->measure(1);
    EXPECT_TRUE(delegate->isMeasured(1));
    EXPECT_FALSE(delegate->isMeasured(3));
}

// A long conversation opens with its newest messages while the older ones are still read; they
// then go in above, with the view still at the end and nothing new said to be below. Later loads
// go as ever: what arrives at the end is added there.
TEST(ChatList, AConversationOpensAtItsNewestAndTakesTheOlderInAbove) {
    Server server;
    const int count = int(ChatMessageReader::kNewestFirst) + 50;
    server.say(numbered(count));
    Page page(server, 40ms);
    QAbstractItemModel* model = page.list()->model();
    QList<std::pair<int, int>> inserted;
    int removed = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                     [&](const QModelIndex&, int first, int last) { inserted.append({first, last}); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [&] { ++removed; });
    QList<int> rowsAtPaint;
    new PaintWatch(page.list()->viewport(), [&] { rowsAtPaint.append(model->rowCount()); });
    ASSERT_TRUE(page.start());

    const QList<std::pair<int, int>> opening{{0, int(ChatMessageReader::kNewestFirst) - 1}, {0, 49}};
    EXPECT_EQ(inserted, opening);
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(rowsAtPaint.contains(int(ChatMessageReader::kNewestFirst))) << "the newest were never drawn alone";
    EXPECT_EQ(page.page->messages().size(), count);
    QScrollBar* bar = page.list()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(page.list()->hasNewMessagesBelow());
    ASSERT_NE(page.bubble(count - 1), nullptr);
    EXPECT_EQ(page.bubble(count - 1)->textView()->text(), QStringLiteral("message %1").arg(count - 1));
    EXPECT_LE(page.bubble(count - 1)->geometry().bottom(), page.list()->viewport()->height());

    inserted.clear();
    server.say(numbered(count + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.page->messages().size() == count + 1; }, 5000));
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{count, count}}));
    EXPECT_EQ(removed, 0);
    bar->setValue(0);
    QCoreApplication::processEvents();
    ASSERT_NE(page.bubble(0), nullptr);
    EXPECT_EQ(page.bubble(0)->textView()->text(), QStringLiteral("message 0"));
}

TEST(ChatList, ALongConversationOpensAtItsNewestMessagesBeforeAllIsMeasured) {
    Server server;
    QList<Message> list = numbered(10000, QStringLiteral("a fairly ordinary message, number"));
    server.say(list);
    Page page(server);
    ASSERT_TRUE(page.start());
    ChatListView* view = page.list();
    QScrollBar* bar = view->verticalScrollBar();
    EXPECT_TRUE(view->isMeasuring()) << "all rows were measured before the first show";
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_NE(page.bubble(9999), nullptr);
    EXPECT_EQ(page.bubble(9999)->textView()->text(), list.last().text);
    EXPECT_TRUE(page.page->findChild<NewMessagesPill*>()->isHidden()) << "nothing new below on opening";

    // A jump into rows not measured yet stays where it went, as they are measured.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const int atTop = view->indexAt(QPoint(view->viewport()->width() / 2, 0)).row();
    EXPECT_GT(atTop, 2000);
    EXPECT_LT(atTop, 8000);
    ASSERT_NE(page.bubble(atTop), nullptr);

    bar->setValue(0);
    QCoreApplication::processEvents();
    ASSERT_NE(page.bubble(0), nullptr);
    EXPECT_EQ(page.bubble(0)->textView()->text(), list.first().text);
    EXPECT_EQ(view->visualRect(view->model()->index(0, 0)).top(), 0);
    // Measuring goes on from there while the user reads, and ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isMeasuring(); }, 30000));
    EXPECT_EQ(bar->value(), 0) << "the top stays where the user put it";
}

// A new list changes only the rows it must: what it adds at the end goes in there, and counts as
// new; older messages above the ones there go in above them; past the first difference, the
// rows are replaced. The media addresses move with their rows.
TEST(ChatModel, ANewListChangesOnlyTheRowsItMust) {
    const auto message = [](const char* text, const char* mediaUrl = "") {
        ChatMessage m;
        m.sender = QStringLiteral("admin");
        m.kind = *mediaUrl ? QStringLiteral("image") : QStringLiteral("text");
        m.text = QString::fromLatin1(text);
        m.mediaUrl = QString::fromLatin1(mediaUrl);
        return m;
    };
    const ChatMessage a = message("a"), b = message("b"), c = message("c"), picture = message("", "/p.jpg");
    using Ranges = QList<std::pair<int, int>>;
    struct Case {
        const char* name;
        QList<ChatMessage> before, after;
        Ranges removed, inserted;
        int added;
    };
    const Case cases[] = {
        {"one more at the end", {a, b}, {a, b, c}, {}, {{2, 2}}, 1},
        {"older ones above", {b, c}, {picture, a, b, c}, {}, {{0, 1}}, 0},
        {"the same again at the end", {a}, {a, a}, {}, {{1, 1}}, 1},
        {"the end replaced", {a, b}, {a, c}, {{1, 1}}, {{1, 1}}, 1},
        {"the first one gone", {a, b, c}, {b, c}, {{0, 2}}, {{0, 1}}, 2},
        {"the same", {a, b}, {a, b}, {}, {}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ChatMessageModel model(QStringLiteral("http://server"));
        model.setMessages(test.before);
        Ranges removed, inserted;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [&](const QModelIndex&, int first, int last) { removed.append({first, last}); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [&](const QModelIndex&, int first, int last) { inserted.append({first, last}); });
        EXPECT_EQ(model.setMessages(test.after), test.added);
        EXPECT_EQ(removed, test.removed);
        EXPECT_EQ(inserted, test.inserted);
        EXPECT_EQ(model.messages(), test.after);
        for (int row = 0; row < model.rowCount(); ++row) {
            EXPECT_EQ(model.mediaAddress(row), ChatBubble::mediaAddress(test.after[row].mediaUrl, "http://server"));
        }
    }
}
