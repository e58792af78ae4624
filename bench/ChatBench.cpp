// The chat page with a conversation of N messages, one in fifty a picture, served over loopback:
// time from page creation to its first paint, to the first paint that shows messages and to the
// moment the list holds every message (a long one opens at its newest), the time of a frame while scrolling from top to bottom a wheel notch at a time, the widgets made,
// the picture cache's largest size, and the resident memory.
// Run: bench/chat_bench.sh <build dir>   (or <build dir>/bench/chat_bench <messages>)

#include "api/ApiClient.h"
#include "api/ChatMessageReader.h"
#include "api/JsonRead.h"
#include "api/ReplyDecoder.h"
#include "screens/chat/ChatBubble.h"
#include "screens/chat/ChatPage.h"
#include "screens/chat/ChatListView.h"
#include "screens/chat/PictureCache.h"
#include "ui/theme/ThemeScope.h"

#include "screens/chat/ChatFakes.h"
#include "support/RawHttpResponder.h"
#include "support/TaskOutcome.h"
#include "ProcStatus.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

using Response = RawHttpResponder::Response;

const QStringList kWords =
    QString::fromLatin1("the account limit plan switch work home please check today thanks morning "
                        "evening update invoice access password team project report later again "
                        "yes no maybe sure fine great issue ticket login screen client server")
        .split(QLatin1Char(' '));

// Mostly short lines, now and then a paragraph; every text differs.
QString text(QRandomGenerator& random, int index) {
    const int length = random.bounded(10) == 0 ? 30 + random.bounded(60) : 2 + random.bounded(14);
    QStringList words;
    for (int i = 0; i < length; ++i) {
        words.append(kWords[random.bounded(kWords.size())]);
    }
    return words.join(QLatin1Char(' ')) + QStringLiteral(" #%1").arg(index);
}

QByteArray conversation(int count) {
    QRandomGenerator random(42);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) {
        const bool picture = i % 50 == 7;
        list.push_back({{"id", i + 1},
                        {"sender", random.bounded(2) ? "client" : "admin"},
                        {"kind", picture ? "image" : "text"},
                        {"text", picture && random.bounded(2) ? "" : text(random, i).toStdString()},
                        {"mediaUrl", picture ? "/api/media/picture-" + std::to_string(i) + ".jpg" : ""}});
    }
    return QByteArray::fromStdString(list.dump());
}

QByteArray photo() {
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 1200);
    gradient.setColorAt(0, QColor(30, 80, 150));
    gradient.setColorAt(1, QColor(230, 180, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Records when the list's viewport is painted, and whether messages were in it then.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(ChatListView* list)
        : m_list(list) {}
    QElapsedTimer clock;
    qint64 firstPaint = -1;
    qint64 firstPaintWithMessages = -1;
    qint64 replyArrived = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const qint64 now = clock.nsecsElapsed();
            if (firstPaint < 0) {
                firstPaint = now;
            }
            if (firstPaintWithMessages < 0 && m_list->model()->rowCount() > 0) {
                firstPaintWithMessages = now;
            }
        }
        return false;
    }

private:
    ChatListView* m_list;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;

    const QByteArray messages = conversation(count);
    const QByteArray picture = photo();
    // The server is another program: it answers from a thread of its own, not the page's.
    QThread serverThread;
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    RawHttpResponder* server = nullptr;
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            server = new RawHttpResponder;
            server->setHandler([&](const RawHttpResponder::Request& request) {
                if (request.target.startsWith("/api/chat/messages")) {
                    return Response::json(200, messages);
                }
                return Response::http(200, "OK", picture, {{"content-type", "image/jpeg"}});
            });
        },
        Qt::BlockingQueuedConnection);
    const auto stopServer = qScopeGuard([&] {
        QMetaObject::invokeMethod(&serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    ApiClient api(server->url());
    ThemeScope scope(buildTheme(PremiumPalette::dark()));
    scope.resize(1200 - 274, 780 - 42);
    auto* layout = new QVBoxLayout(&scope);
    layout->setContentsMargins(0, 0, 0, 0);
    scope.show();
    QTest::qWait(50);
    const qint64 rssBefore = residentKiB();

    // The part of a load that is the client's reader, not the page: the reply into records.
    QElapsedTimer decoding;
    decoding.start();
    const HttpReply reply{200, QStringLiteral("OK"), {{"content-type", "application/json"}}, messages};
    const qsizetype decoded = ChatMessageReader::read(reply).size();
    const double decodeMs = decoding.nsecsElapsed() / 1e6;
    // The same through nlohmann's document and the records' own readers, for comparison.
    QElapsedTimer throughDocument;
    throughDocument.start();
    static_cast<void>(JsonRead::list<ChatMessage>(ReplyDecoder::decode(reply)));
    const double documentMs = throughDocument.nsecsElapsed() / 1e6;

    // The whole call as the page makes it: request, transfer and the reply into records.
    QElapsedTimer calling;
    calling.start();
    const qsizetype fetched = std::get<0>(outcomeOf(api.chatMessages(7))).size();
    const double callMs = calling.nsecsElapsed() / 1e6;

    ChatPageOptions options;
    options.recorder = std::make_shared<FakeRecorder>();
    options.fileDialog = std::make_shared<FakeFileDialog>();
    options.player = std::make_shared<FakePlayer>();
    options.refreshInterval = std::chrono::hours(1);

    // Creation to first paints: the page is made, given its inputs, and shown.
    QElapsedTimer created;
    created.start();
    auto* page = new ChatPage(api, options, &scope);
    PaintWatch watch(page->messageList());
    watch.clock = created;
    page->messageList()->viewport()->installEventFilter(&watch);
    QObject::connect(page->messageList()->model(), &QAbstractItemModel::rowsAboutToBeInserted, &watch,
                     [&watch] {
                         if (watch.replyArrived < 0) {
                             watch.replyArrived = watch.clock.nsecsElapsed();
                         }
                     });
    qint64 allIn = -1;
    QObject::connect(page->messageList()->model(), &QAbstractItemModel::rowsInserted, &watch, [&] {
        if (allIn < 0 && page->messageList()->model()->rowCount() == count) {
            allIn = created.nsecsElapsed();
        }
    });
    layout->addWidget(page);
    page->setShellInputs(
        {PremiumPalette::dark(), AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, false});
    while (watch.firstPaintWithMessages < 0 && created.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 rssShown = residentKiB();
    while (allIn < 0 && created.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Settled: every row measured, the pictures in view arrived.
    QElapsedTimer settling;
    settling.start();
    while (page->messageList()->isMeasuring() && settling.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 settleMs = settling.elapsed();
    QTest::qWait(300);

    // Top to bottom, a wheel notch (three steps) a frame; pictures arrive between frames.
    ChatListView* list = page->messageList();
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    QTest::qWait(100);
    std::vector<double> frames;
    qint64 largestCache = 0;
    int mostBubbles = 0;
    const int notch = bar->singleStep() * 3;
    while (bar->value() < bar->maximum()) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(bar->value() + notch);
        list->viewport()->repaint();
        frames.push_back(frame.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        // No event loop runs here; closed bubbles go as they would in one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        largestCache = std::max(largestCache, list->pictures().keptBytes());
        mostBubbles = std::max(mostBubbles, static_cast<int>(list->findChildren<ChatBubble*>().size()));
    }
    const double mean =
        std::accumulate(frames.begin(), frames.end(), 0.0) / std::max<size_t>(1, frames.size());
    std::printf("messages %d\n", count);
    std::printf("reply_bytes %lld\n", static_cast<long long>(messages.size()));
    std::printf("reply_into_records_ms %.1f (%lld records, %.0f MB/s)\n", decodeMs, static_cast<long long>(decoded),
                messages.size() / 1e6 / (decodeMs / 1e3));
    std::printf("reply_through_document_ms %.1f (%.0f MB/s)\n", documentMs, messages.size() / 1e6 / (documentMs / 1e3));
    std::printf("call_ms %.1f (%lld records: request, transfer, reply into records)\n", callMs,
                static_cast<long long>(fetched));
    std::printf("first_paint_ms %.1f\n", watch.firstPaint / 1e6);
    std::printf("first_paint_with_messages_ms %.1f\n", watch.firstPaintWithMessages / 1e6);
    std::printf("reply_to_paint_ms %.1f\n", (watch.firstPaintWithMessages - watch.replyArrived) / 1e6);
    std::printf("all_messages_in_ms %.1f\n", allIn / 1e6);
    std::printf("measured_all_rows_ms %lld\n", static_cast<long long>(settleMs));
    std::printf("frames %zu\n", frames.size());
    std::printf("frame_mean_ms %.3f\n", mean);
    std::printf("frame_p95_ms %.3f\n", percentile(frames, 0.95));
    std::printf("frame_max_ms %.3f\n", percentile(frames, 1.0));
    std::printf("bubbles_most %d\n", mostBubbles);
    std::printf("picture_fetches %d\n", list->pictures().fetchCount());
    std::printf("picture_cache_most_bytes %lld of %lld\n", static_cast<long long>(largestCache),
                static_cast<long long>(list->pictures().byteBound()));
    std::printf("rss_before_kib %lld\n", static_cast<long long>(rssBefore));
    std::printf("rss_shown_kib %lld\n", static_cast<long long>(rssShown));
    std::printf("rss_after_scroll_kib %lld\n", static_cast<long long>(residentKiB()));
    return 0;
}
