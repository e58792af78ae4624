#include "api/ApiClient.h"

#include "support/Await.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Response = RawHttpResponder::Response;

class ApiMedia : public ::testing::Test {
protected:
    QUrl media(const QByteArray& path) const {
        return QUrl(server.url(QString()) + QString::fromLatin1(path));
    }

    RawHttpResponder server;
    ApiClient api{server.url()};
};

// Any bytes come back as they were sent, whatever their type claims; only 2xx counts.
TEST_F(ApiMedia, ReturnsTheBodyOfA2xxReplyAndFailsOtherwise) {
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // Large enough to come in many reads.
    QByteArray photo(3 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < photo.size(); ++i) {
        photo[i] = char((i * 7919) >> 3);
    }
    struct Case {
        const char* name;
        Response reply;
        TaskOutcome<QByteArray> outcome;
    };
    const QList<Case> cases{
        {"picture", Response::http(200, "OK", png, {{"content-type", "image/png"}}), png},
        {"a picture of megabytes", Response::http(200, "OK", photo, {{"content-type", "image/jpeg"}}), photo},
        {"empty 204", Response::http(204, "No Content"), QByteArray()},
        {"json error body is not decoded",
         Response::http(200, "OK", "{\"error\":\"x\"}", {{"content-type", "application/json"}}),
         QByteArray("{\"error\":\"x\"}")},
        {"404", Response::http(404, "Not Found", "{\"error\":\"media not found\"}"),
         QStringLiteral("Exception: Not Found")},
        {"500 without a reason", Response::http(500, QByteArray()),
         QStringLiteral("Exception: Request failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.always(c.reply);
        EXPECT_EQ(outcomeOf(api.fetchMedia(media("/api/media/a.png"))), c.outcome);
    }
    EXPECT_EQ(server.requests().first().method, "GET");
    EXPECT_EQ(server.requests().first().target, "/api/media/a.png");
    EXPECT_EQ(server.requests().first().headers.count("cookie"), 0u);
}

// The address comes from the server: a local file or any other scheme is never opened.
TEST_F(ApiMedia, RefusesEverythingButTheWeb) {
    server.always(Response::http(200, "OK", "x"));
    for (const char* address :
         {"file:///etc/passwd", "qrc:/icons/a.svg", "data:text/plain,abc", "ftp://h/x", ""}) {
        SCOPED_TRACE(address);
        const std::optional<QString> failure = failureOf(api.fetchMedia(QUrl(QString::fromLatin1(address))));
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith(QStringLiteral("Exception: Not a web address")))
            << failure->toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ApiMedia, FollowsRedirectsAndCapsTheBody) {
    server.setHandler([](const RawHttpResponder::Request& request) {
        if (request.target == "/old.png") {
            return Response::http(302, "Found", {}, {{"location", "/new.png"}});
        }
        if (request.target == "/huge.png") {
            return Response{
                "HTTP/1.1 200 OK\r\ncontent-length: " + QByteArray::number(ApiClient::kMaxReplyBytes + 1) +
                "\r\nconnection: close\r\n\r\nx"};
        }
        return Response::http(200, "OK", "moved");
    });
    EXPECT_EQ(outcomeOf(api.fetchMedia(media("/old.png"))), TaskOutcome<QByteArray>(QByteArray("moved")));
    const std::optional<QString> tooLarge = failureOf(api.fetchMedia(media("/huge.png")));
    ASSERT_TRUE(tooLarge.has_value());
    EXPECT_TRUE(tooLarge->contains(QStringLiteral("larger than 64 MiB"))) << tooLarge->toStdString();
}

} // namespace
