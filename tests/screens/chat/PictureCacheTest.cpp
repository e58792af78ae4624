#include "screens/chat/PictureCache.h"
#include "api/ApiClient.h"

#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Response = RawHttpResponder::Response;

QByteArray encoded(QSize size, const char* format, const QColor& colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

const QSize kBox(392, 320);

} // namespace

// Pictures are decoded to the size they are shown at, never larger, and sharp on dense screens.
TEST(PictureDecode, FitsTheBoxWithoutEnlarging) {
    struct Case {
        QSize source;
        qreal ratio;
        QSize shown;
        QSize pixels;
    };
    const QList<Case> cases{
        {{120, 80}, 1, {120, 80}, {120, 80}},
        {{900, 300}, 1, {392, 131}, {392, 131}},
        {{900, 300}, 2, {392, 131}, {784, 261}},
        {{300, 2000}, 1, {48, 320}, {48, 320}},
        // A small picture is not shrunk on a dense screen either.
        {{120, 80}, 2, {120, 80}, {120, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 at %3")
                         .arg(c.source.width())
                         .arg(c.source.height())
                         .arg(c.ratio)
                         .toStdString());
        const QImage image = PictureCache::decode(encoded(c.source, "PNG"), kBox, c.ratio, 64);
        ASSERT_FALSE(image.isNull());
        EXPECT_NEAR(image.width(), c.pixels.width(), 1);
        EXPECT_NEAR(image.height(), c.pixels.height(), 1);
        EXPECT_NEAR(image.deviceIndependentSize().width(), c.shown.width(), 1);
        EXPECT_NEAR(image.deviceIndependentSize().height(), c.shown.height(), 1);
    }
}

// A hostile or broken picture costs nothing: no decode allocates past the limit. Formats that
// decode straight to the shown size (PNG, JPEG) need only that much; others are refused by the
// size their header claims.
TEST(PictureDecode, RefusesWhatWouldExceedTheLimit) {
    EXPECT_TRUE(PictureCache::decode("not a picture", kBox, 1, 64).isNull());
    EXPECT_TRUE(PictureCache::decode(encoded({100, 100}, "PNG").left(60), kBox, 1, 64).isNull());

    const QByteArray png = encoded({2000, 2000}, "PNG"); // 16 MiB at full size
    const QSize whole(4000, 4000);
    EXPECT_TRUE(PictureCache::decode(png, whole, 1, 8).isNull());
    EXPECT_EQ(PictureCache::decode(png, whole, 1, 64).size(), QSize(2000, 2000));
    EXPECT_EQ(PictureCache::decode(png, kBox, 1, 8).size(), QSize(320, 320));
    EXPECT_EQ(PictureCache::decode(encoded({4000, 3000}, "JPEG"), kBox, 1, 8).size(), QSize(392, 294));
    EXPECT_TRUE(PictureCache::decode(encoded({2000, 2000}, "BMP"), kBox, 1, 8).isNull());
    EXPECT_FALSE(PictureCache::decode(encoded({2000, 2000}, "BMP"), kBox, 1, 64).isNull());
}

namespace {

struct MediaServer {
    MediaServer() {
        responder.setHandler([](const RawHttpResponder::Request& request) {
            if (request.target.startsWith("/bad/")) {
                return Response::http(200, "OK", "not a picture");
            }
            if (request.target.startsWith("/pic/")) {
                // Each picture decodes to 392 x 320 x 4 bytes, about half a megabyte.
                return Response::http(200, "OK", encoded({784, 640}, "PNG"));
            }
            return Response::http(404, "Not Found");
        });
    }
    QString address(const QString& path) const { return responder.url(QString()) + path; }
    int gets(const QByteArray& target) const {
        int n = 0;
        for (const auto& request : responder.requests()) {
            n += request.target == target ? 1 : 0;
        }
        return n;
    }
    RawHttpResponder responder;
};

// Requests address and waits until it settles; whether its shown size was new then.
std::optional<bool> settle(PictureCache& cache, const QString& address) {
    QSignalSpy settled(&cache, &PictureCache::settled);
    cache.request(address, 1);
    if (!QTest::qWaitFor([&] { return !settled.isEmpty(); }, 5000)) {
        return std::nullopt;
    }
    return settled.last().at(1).toBool();
}

} // namespace

TEST(PictureCache, KeepsWithinItsBoundAndRemembersShownSizes) {
    MediaServer server;
    ApiClient api(server.responder.url());
    const qint64 picture = qint64(392) * 320 * 4;
    PictureCache cache(api, kBox, picture * 2 + picture / 2);
    QStringList addresses;
    for (int i = 0; i < 5; ++i) {
        addresses.append(server.address(QStringLiteral("/pic/%1.png").arg(i)));
        EXPECT_EQ(settle(cache, addresses.last()), true) << i;
        EXPECT_LE(cache.keptBytes(), cache.byteBound());
    }
    EXPECT_EQ(cache.keptBytes(), 2 * picture);
    EXPECT_EQ(cache.state(addresses[4]), PictureCache::State::Ready);
    EXPECT_FALSE(cache.picture(addresses[4]).isNull());
    // A dropped picture keeps its shown size, so its row keeps its height, and comes back on demand.
    EXPECT_EQ(cache.state(addresses[0]), PictureCache::State::Unknown);
    EXPECT_TRUE(cache.picture(addresses[0]).isNull());
    EXPECT_EQ(cache.shownSize(addresses[0]), QSize(392, 320));
    EXPECT_EQ(settle(cache, addresses[0]), false) << "its rows need not be laid out again";
    EXPECT_EQ(server.gets("/pic/0.png"), 2);
    EXPECT_LE(cache.keptBytes(), cache.byteBound());
}

// A failure is not fetched again at once; see below for later.
TEST(PictureCache, FetchesAnAddressOnceAndDoesNotRetryAFailureAtOnce) {
    MediaServer server;
    ApiClient api(server.responder.url());
    PictureCache cache(api, kBox);
    const QString good = server.address(QStringLiteral("/pic/a.png"));
    const QString missing = server.address(QStringLiteral("/gone.png"));
    cache.request(good, 1);
    cache.request(good, 1);
    EXPECT_EQ(cache.state(good), PictureCache::State::Loading);
    ASSERT_TRUE(settle(cache, good).has_value());
    cache.request(good, 1);
    ASSERT_TRUE(settle(cache, missing).has_value());
    EXPECT_EQ(cache.state(missing), PictureCache::State::Failed);
    cache.request(missing, 1);
    // Not a web address: refused without a request.
    cache.request(QStringLiteral("file:///etc/passwd"), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cache.state(QStringLiteral("file:///etc/passwd")) == PictureCache::State::Failed; },
        5000));
    QTest::qWait(50);
    EXPECT_EQ(server.gets("/pic/a.png"), 1);
    EXPECT_EQ(server.gets("/gone.png"), 1);
    EXPECT_EQ(cache.fetchCount(), 3);
}

// A fetch that failed (the server was restarting, say) is tried again when the address is asked
// for after a pause that doubles each time, a few times at most. A picture that came but does
// not decode is not fetched again.
TEST(PictureCache, TriesAFailedFetchAgainAfterGrowingPauses) {
    MediaServer server;
    qint64 now = 0;
    ApiClient api(server.responder.url());
    PictureCache cache(api, kBox, PictureCache::kByteBound, [&] { return now; });
    const QString missing = server.address(QStringLiteral("/gone.png"));
    const QString broken = server.address(QStringLiteral("/bad/a.png"));
    ASSERT_TRUE(settle(cache, missing).has_value());
    ASSERT_TRUE(settle(cache, broken).has_value());

    const qint64 pause = PictureCache::kFirstRetryPause.count();
    // When the addresses are asked for again, and whether the failed fetch is tried then.
    const QList<std::pair<qint64, bool>> asks{
        {pause - 1, false}, {pause, true},          {3 * pause - 1, false},
        {3 * pause, true},  {7 * pause - 1, false}, {7 * pause, true},
        {15 * pause, true}, {31 * pause, false},    {1000 * pause, false},
    };
    int fetches = 1;
    for (const auto& [at, tried] : asks) {
        SCOPED_TRACE(at);
        now = at;
        cache.request(broken, 1);
        if (tried) {
            ASSERT_TRUE(settle(cache, missing).has_value());
            ++fetches;
        } else {
            cache.request(missing, 1);
        }
        EXPECT_EQ(cache.state(missing), PictureCache::State::Failed);
        EXPECT_EQ(cache.fetchCount(), fetches + 1);
    }
    EXPECT_EQ(fetches, 1 + PictureCache::kMaxRetries);
    EXPECT_EQ(server.gets("/gone.png"), fetches);
    EXPECT_EQ(server.gets("/bad/a.png"), 1);
}

// A cache that goes while its fetch runs is not touched when the reply comes.
TEST(PictureCache, AFetchOutlivingTheCacheIsDropped) {
    MediaServer server;
    server.responder.setHandler([](const RawHttpResponder::Request&) {
        Response slow = Response::http(200, "OK", encoded({10, 10}, "PNG"));
        slow.delay = std::chrono::milliseconds(150);
        return slow;
    });
    ApiClient api(server.responder.url());
    auto cache = std::make_unique<PictureCache>(api, kBox);
    cache->request(server.address(QStringLiteral("/slow.png")), 1);
    cache.reset();
    QTest::qWait(300);
    EXPECT_EQ(server.responder.requestCount(), 1);
}
