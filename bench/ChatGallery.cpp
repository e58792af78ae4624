// Renders the chat page in both palettes to PNG files, for looking at it: text, pictures, a
// picture that cannot be loaded, voice notes (one playing), an attachment and the pill.
// Usage: chat_gallery <output directory>

#include "api/ApiClient.h"
#include "app/ContentArea.h"
#include "screens/chat/ChatPage.h"
#include "screens/chat/ChatListView.h"
#include "screens/chat/IconButton.h"
#include "ui/theme/ThemeScope.h"

#include "screens/chat/ChatFakes.h"
#include "support/RawHttpResponder.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {

using Response = RawHttpResponder::Response;

// Draws a stand-alone test image in memory and returns it encoded as PNG. Both sides of the ring
// come from the height, so it stays round at any aspect: for 640 by 400 it starts at x 213, y 100
// and is 200 across; for 300 by 180 it starts at 100, 45 and is 90 across.
QByteArray picture(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QRect(size.width() / 3, size.height() / 4, size.height() / 2, size.height() / 2));
    // Drawing has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one message as a JSON object in UTF-8. A null QString becomes an empty string, so all
// four keys are present even where a caller passes {} for the text or the media.
QByteArray message(const char* sender, const char* kind, const QString& text, const QString& media) {
    return QByteArray::fromStdString(nlohmann::ordered_json{
        {"sender", sender}, {"kind", kind}, {"text", text.toStdString()}, {"mediaUrl", media.toStdString()}}
                                         .dump());
}

// qWait runs the event loop while it waits, so network replies, timers and repaints go on; the
// extra processEvents takes what is still queued at the end. The wait is a fixed time and tests no
// condition, so a slower page needs a larger number.
void settle(int milliseconds = 300) {
    QTest::qWait(milliseconds);
    QCoreApplication::processEvents();
}

// Takes two shots of one page: the loaded conversation, then the same page recording with a file
// attached. The widgets hang below scope, which is declared after the server, the temporary tree
// and the client, so they are destroyed before the things they use.
void shoot(const PremiumPalette& palette, const QDir& out) {
    const QString tag = palette.isDark ? QStringLiteral("dark") : QStringLiteral("light");
    RawHttpResponder server;
    const QList<QByteArray> messages{
        message("admin", "text",
                QStringLiteral("Hi Ann! Your Work account is ready. Tell me if anything looks off."), {}),
        message("client", "text",
                QStringLiteral("Thanks. The limit on it looks low though \u2014 here is what I see:"), {}),
        message("client", "image", {}, QStringLiteral("/api/media/screenshot.png")),
        message("admin", "image", QStringLiteral("That one is fine. Compare with this:"),
                QStringLiteral("/api/media/limits.png")),
        message("admin", "image", QStringLiteral("And the old chart (deleted since):"),
                QStringLiteral("/api/media/old-chart-2024-01-15.png")),
        message("client", "voice", {}, QStringLiteral("/api/media/note-1.m4a")),
        message("admin", "voice", QStringLiteral("Listen to this when you can."),
                QStringLiteral("/api/media/note-2.m4a")),
        message("client", "text", QStringLiteral("Got it \U0001F44D"), {}),
    };
    QByteArray body = "[";
    for (const QByteArray& m : messages) {
        // The body starts as "[", one byte long, so the size test is false for the first message
        // only and commas fall just between messages.
        body += (body.size() > 1 ? "," : "") + m;
    }
    body += "]";
    server.setHandler([&](const RawHttpResponder::Request& request) {
        if (request.target.startsWith("/api/chat/messages")) {
            return Response::json(200, body);
        }
        if (request.target == "/api/media/screenshot.png") {
            return Response::http(200, "OK", picture({640, 400}, QColor(40, 90, 160), QColor(120, 200, 220)));
        }
        if (request.target == "/api/media/limits.png") {
            return Response::http(200, "OK", picture({300, 180}, QColor(200, 80, 60), QColor(240, 200, 90)));
        }
        // Whatever is not named above ends here: the deleted chart, which gives the picture that
        // cannot be loaded, and also both voice notes, whose playing is played out by the fake
        // player instead.
        return Response::http(404, "Not Found");
    });

    TempTree temp;
    ApiClient api(server.url());
    ThemeScope scope(buildTheme(palette));
    // The page gets 926 by 738, which is the client's 1200 by 780 less the two amounts taken off
    // here.
    scope.resize(1200 - 274, 780 - 42);
    auto* layout = new QVBoxLayout(&scope);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new ContentArea(&scope);
    // The palette goes in at three places: the theme, the content area and the shell inputs below.
    // All three must get the same one, or a shot would mix palettes.
    area->setPremiumPalette(palette);
    layout->addWidget(area);
    // The player and the dialog are held here as well as in the options, because the steps below
    // drive the same objects the page uses.
    auto player = std::make_shared<FakePlayer>();
    auto recorder = std::make_shared<FakeRecorder>();
    auto dialog = std::make_shared<FakeFileDialog>();
    ChatPageOptions options;
    options.player = player;
    options.recorder = recorder;
    options.fileDialog = dialog;
    // Captures temp by reference, which holds because temp outlives the page.
    options.temporaryDirectory = [&] { return temp.root(); };
    auto* page = new ChatPage(api, options, area);
    area->setPage(page);
    scope.show();
    page->setShellInputs({palette, AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, false});
    settle(600);

    // The admin's note plays and its length is known.
    const QUrl note = QUrl(server.url(QString()) + "/api/media/note-2.m4a");
    // The fake is told about notes by their full address, built from the server's own base. Both
    // notes get a length but only the second is played, so one shot shows a playing note beside an
    // idle one.
    player->play(note);
    player->knowDuration(note, 14'000);
    player->knowDuration(QUrl(server.url(QString()) + "/api/media/note-1.m4a"), 3'200);
    settle();
    scope.grab().save(out.filePath(QStringLiteral("chat-%1.png").arg(tag)));

    // Recording, with a picture picked meanwhile, and the list scrolled to its end.
    page->findChild<IconButton*>(QStringLiteral("voiceButton"))->click();
    // The answer is set before the click, because click() emits its signal before it returns and
    // the dialog may be asked at once. The file holds a single byte, so it has a picture's name
    // but no picture data.
    dialog->answer = temp.write(QStringLiteral("holiday photo.jpg"), "x");
    page->findChild<IconButton*>(QStringLiteral("imageButton"))->click();
    page->messageList()->scrollToEnd();
    settle();
    scope.grab().save(out.filePath(QStringLiteral("chat-attached-%1.png").arg(tag)));
}

// A long conversation scrolled to the top, then a message arriving below: the pill.
void shootPill(const PremiumPalette& palette, const QDir& out) {
    const QString tag = palette.isDark ? QStringLiteral("dark") : QStringLiteral("light");
    RawHttpResponder server;
    // The handler reads this by reference on each request, so raising it later is all it takes to
    // make a new message arrive.
    int count = 30;
    // Any path gets the conversation, which is enough because these messages name no media.
    server.setHandler([&](const RawHttpResponder::Request&) {
        QByteArray body = "[";
        for (int i = 0; i < count; ++i) {
            // Every third message, from the first, is the client's: i = 0 gives "Message 1" from
            // the client, i = 1 and 2 give the admin's "Message 2" and "Message 3".
            body += (i ? "," : "") + message(i % 3 ? "admin" : "client", "text",
                                             QStringLiteral("Message %1 of the conversation").arg(i + 1), {});
        }
        return Response::json(200, body + "]");
    });
    ApiClient api(server.url());
    ThemeScope scope(buildTheme(palette));
    scope.resize(1200 - 274, 780 - 42);
    auto* layout = new QVBoxLayout(&scope);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new ContentArea(&scope);
    area->setPremiumPalette(palette);
    layout->addWidget(area);
    ChatPageOptions options;
    // Short, so that the 600 ms wait after the count is raised spans about three refreshes.
    options.refreshInterval = std::chrono::milliseconds(200);
    options.player = std::make_shared<FakePlayer>();
    options.recorder = std::make_shared<FakeRecorder>();
    options.fileDialog = std::make_shared<FakeFileDialog>();
    auto* page = new ChatPage(api, options, area);
    area->setPage(page);
    scope.show();
    page->setShellInputs({palette, AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, false});
    settle(400);
    // Raised only after the first wait has let the 30 messages load; any earlier, the first reply
    // could already hold all 31 and nothing would arrive afterwards. No scroll is made here, so
    // the list stays where the page put it.
    count = 31;
    settle(600);
    scope.grab().save(out.filePath(QStringLiteral("chat-pill-%1.png").arg(tag)));
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor picks the platform plugin. An unset or
    // empty variable means offscreen, so no display is needed; a value given by the caller is
    // kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // Saving a pixmap does not create directories, so the whole path is made first.
    QDir().mkpath(out.path());
    // Each palette gives three files, told apart by the dark or light tag. Every call builds and
    // tears down its own server and page, so nothing carries over from one shot to the next.
    for (const PremiumPalette* palette : {&PremiumPalette::dark(), &PremiumPalette::light()}) {
        shoot(*palette, out);
        shootPill(*palette, out);
    }
    return 0;
}
