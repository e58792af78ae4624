// The request and reply values of the HTTP layer: how a target is decoded, how a byte range is
// read and applied.
#include "backend/HttpRange.h"
#include "backend/HttpRequest.h"

#include <gtest/gtest.h>

using backend::HttpRange;
using backend::HttpRequest;
using backend::HttpResponse;

TEST(HttpRequest, TargetsAreSplitAndDecodedAsQueriesAre) {
    HttpRequest request;
    // The target is split before it is decoded, and '+' becomes a space before percent escapes are
    // resolved; that is how %2B1 stays "+1" while a+b turns into "a b". An invalid escape such as
    // %zz is kept as it stands.
    request.setTarget("/api/media/..%2F..%2Fx?personId=%2B1&viewer=a+b&personId=2&flag&=v&bad=%zz");
    EXPECT_EQ(request.path, "/api/media/../../x");
    EXPECT_EQ(request.param("personId"), "+1"); // the first of two
    EXPECT_EQ(request.param("viewer"), "a b");
    EXPECT_TRUE(request.hasParam("flag"));
    EXPECT_EQ(request.param("flag"), "");
    EXPECT_EQ(request.param("bad"), "%zz");
    EXPECT_FALSE(request.hasParam("missing"));

    request.setTarget("/a+b%20c");
    EXPECT_EQ(request.path, "/a+b c"); // '+' is a space only in a query
    // A second setTarget drops the parameters of the first.
    EXPECT_FALSE(request.hasParam("personId"));

    // Header names match without regard to case, and of two equal names the first wins.
    request.headers = {{"content-TYPE", "text/plain"}, {"X-A", "1"}, {"x-a", "2"}};
    EXPECT_EQ(request.header("Content-Type"), "text/plain");
    EXPECT_EQ(request.header("X-A"), "1");
    EXPECT_FALSE(request.hasHeader("Content-Length"));
}

TEST(HttpRange, OneByteRangeIsServedAndAnythingElseIsTheWholeBody) {
    struct Case {
        const char* header;
        HttpRange::Kind kind;
        std::size_t offset;
        std::size_t length;
    };
    // A body of 10 bytes.
    const Case cases[] = {
        {"bytes=0-0", HttpRange::Kind::Part, 0, 1},
        {"bytes=2-5", HttpRange::Kind::Part, 2, 4},
        {"bytes=4-", HttpRange::Kind::Part, 4, 6},
        {"bytes=7-100", HttpRange::Kind::Part, 7, 3},
        {"bytes=-3", HttpRange::Kind::Part, 7, 3},
        {"bytes=-30", HttpRange::Kind::Part, 0, 10},
        {"bytes=10-", HttpRange::Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", HttpRange::Kind::Unsatisfiable, 0, 0},
        {"bytes=5-2", HttpRange::Kind::Whole, 0, 0},
        {"bytes=0-1,4-5", HttpRange::Kind::Whole, 0, 0},
        {"items=0-1", HttpRange::Kind::Whole, 0, 0},
        {"bytes=x-1", HttpRange::Kind::Whole, 0, 0},
        {"bytes=-", HttpRange::Kind::Whole, 0, 0},
    };
    for (const auto& [header, kind, offset, length] : cases) {
        SCOPED_TRACE(header);
        HttpRange range;
        ASSERT_EQ(HttpRange::parse(header, 10, range), kind);
        // Offset and length are compared only for a part; the zeros in the other rows are
        // placeholders.
        if (kind == HttpRange::Kind::Part) {
            EXPECT_EQ(range.offset, offset);
            EXPECT_EQ(range.length, length);
        }
    }

    HttpResponse response;
    response.status = 200;
    response.setBody("0123456789");
    // apply cuts the body in place and turns 200 into 206; the 10 in content-range is the length
    // before the cut.
    ASSERT_TRUE(HttpRange::apply("bytes=2-5", response));
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.body(), "2345");
    EXPECT_EQ(response.header("content-range"), "bytes 2-5/10");
    EXPECT_FALSE(HttpRange::apply("bytes=10-", response));
}
