/*
 * Checks when HttpReply::cutShort reports that a body has fewer bytes than its content-length
 * announced. The answer depends on the status, the headers and the body together, so each row sets
 * all three on a fresh reply.
 */
#include "api/HttpReply.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

struct CutCase {
    const char* name;
    int status;
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;
    bool cutShort;
};

TEST(HttpReply, BodyShorterThanItsDeclaredLengthIsCutShort) {
    // Three bytes against a length of 10 are cut short, while three against 1 are not. A length
    // that is no single number, such as "10, 10", proves nothing, though spaces around it are
    // allowed. With gzip the length counts the compressed bytes, so 35 against a body of 2 is no
    // sign of a cut; the identity coding changes nothing and is matched in any case.
    const QList<CutCase> cases{
        {"whole", 200, {{"content-length", "3"}}, "[1]", false},
        {"three of ten", 200, {{"content-length", "10"}}, "[1,", true},
        {"nothing of ten", 500, {{"content-length", "10"}}, "", true},
        {"longer than declared", 200, {{"content-length", "1"}}, "[1]", false},
        {"no length", 200, {}, "[1,", false},
        {"unreadable length", 200, {{"content-length", "10, 10"}}, "[1,", false},
        {"padded length", 200, {{"content-length", " 10 "}}, "[1,", true},
        {"gzip", 200, {{"content-length", "35"}, {"content-encoding", "gzip"}}, "{}", false},
        {"identity coding", 200, {{"content-length", "10"}, {"content-encoding", "Identity"}}, "[1,", true},
        {"204 never has a body", 204, {{"content-length", "10"}}, "", false},
        {"304 never has a body", 304, {{"content-length", "10"}}, "", false},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply reply;
        reply.status = c.status;
        reply.headers = c.headers;
        reply.body = c.body;
        EXPECT_EQ(reply.cutShort(), c.cutShort);
    }
}

} // namespace
