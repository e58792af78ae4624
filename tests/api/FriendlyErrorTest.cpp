/*
 * Pins down how friendlyError turns a failure into words for people, first from plain text and
 * then from exception objects. Two known server messages are replaced, a leading "Exception: " is
 * taken off, and other text comes through as it is. The second test shows that an exception gives
 * the same result as its text form.
 */
#include "api/FriendlyError.h"
#include "api/Failure.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

TEST(FriendlyError, WordsFailuresForPeople) {
    // The prefix needs its space and goes only once, so "Exception: Exception: x" keeps one. The
    // lower-case phrase is found in the middle of a text too, but "Wrong password" does not match
    // it. When both phrases occur, the authenticator code wins.
    const QList<std::pair<QString, QString>> cases{
        {"Exception: wrong password", "Wrong password or authenticator code"},
        {"Exception: wrong authenticator code", "Wrong authenticator code"},
        {"Exception: wrong password and wrong authenticator code", "Wrong authenticator code"},
        {"Exception: Wrong password", "Wrong password"},
        {"Exception: client is not active", "client is not active"},
        {"Exception: ", ""},
        {"Exception:x", "Exception:x"},
        {"FormatException: bad", "FormatException: bad"},
        {"Connection failed: Connection refused, uri=http://x/",
         "Connection failed: Connection refused, uri=http://x/"},
        {"server said: wrong password", "Wrong password or authenticator code"},
        {"Exception: Exception: x", "Exception: x"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(friendlyError(text), shown);
    }
}

TEST(FriendlyError, TakesTheFailuresTextForm) {
    EXPECT_EQ(friendlyError(ClientException(QStringLiteral("wrong password"))),
              QStringLiteral("Wrong password or authenticator code"));
    EXPECT_EQ(friendlyError(ClientException(QStringLiteral("caf\u00E9"))), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(friendlyError(Failure(QStringLiteral("FormatException: x"))),
              QStringLiteral("FormatException: x"));
    // Exceptions from the standard library are accepted too.
    EXPECT_EQ(friendlyError(std::runtime_error("plain")), QStringLiteral("plain"));
}

} // namespace
