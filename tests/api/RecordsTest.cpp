/*
 * Checks how JSON replies become typed records, and how some of those records are written back.
 * The first tests run the shared member readers over one list of sample values, to pin what each
 * does with an absent, null, wrongly typed or too large value. The record tests then apply these
 * rules through each record's own reader, where a case gives either the expected record or the
 * demand that reading throws a Failure. The remaining tests cover lists of records, writing to
 * JSON, and the splitting and comparing of version numbers.
 */
#include "api/AccountInfo.h"
#include "api/AppSettings.h"
#include "api/ChatMessage.h"
#include "api/ClientNotification.h"
#include "api/ClientProfile.h"
#include "api/ClientStatus.h"
#include "api/Failure.h"
#include "api/JsonRead.h"
#include "api/VersionInfo.h"

#include <QList>

#include <gtest/gtest.h>

#include <variant>

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// One member value, written as JSON text; nullptr stands for an absent member.
const QList<const char*> memberValues{nullptr,
                                      "null",
                                      "true",
                                      "false",
                                      "94",
                                      "0",
                                      "-3",
                                      "94.0",
                                      "9.4e1",
                                      "9223372036854775807",
                                      "9223372036854775808",
                                      "\"94\"",
                                      "\"\"",
                                      "[]",
                                      "{}"};

Json objectWith(const char* value) {
    Json object = Json::object();
    // A null pointer leaves the member out, while the text "null" stores a JSON null. The readers
    // are tested on both, since a reply may come in either form.
    if (value) {
        object["m"] = Json::parse(value);
    }
    return object;
}

using Outcome =
    std::variant<std::monostate, QString, qint64, std::optional<qint64>, bool>; // monostate: fails

// Turns a thrown Failure into a value that can be compared like a result. An exception of another
// type is not caught and fails the test.
template <typename Read> Outcome outcome(Read read, const char* value) {
    try {
        return read(objectWith(value));
    } catch (const Failure&) {
        return std::monostate{};
    }
}

TEST(JsonRead, RulesForEveryKindOfValue) {
    const Outcome fails = std::monostate{};
    // Expected outcome per entry of memberValues, for each rule.
    struct Rule {
        const char* name;
        std::function<Outcome(const Json&)> read;
        QList<Outcome> expected;
    };
    const QString d = QStringLiteral("D");
    // An empty optional means that reading worked and found no number, which is a different
    // alternative of the variant from the one for failure. Comparing two outcomes compares the
    // alternative as well as the value.
    const std::optional<qint64> none;
    // Absent and null give the default, but a real 0 stays 0. The integer readers refuse 94.0 and
    // the text "94", and they fail on 9223372036854775808 instead of wrapping around. The two
    // boolean readers don't fail on these values: the first gives false just for a literal false,
    // so even 0 and "" count as true, and the second gives true just for a literal true.
    const QList<Rule> rules{
        {"text or D",
         [&](const Json& o) { return Outcome(JsonRead::text(o, "m", d)); },
         {d, d, fails, fails, fails, fails, fails, fails, fails, fails, fails, QStringLiteral("94"),
          QString(), fails, fails}},
        {"integer or 7",
         [](const Json& o) { return Outcome(JsonRead::integer(o, "m", 7)); },
         {qint64(7), qint64(7), fails, fails, qint64(94), qint64(0), qint64(-3), fails, fails,
          qint64(9223372036854775807), fails, fails, fails, fails, fails}},
        {"optional integer",
         [](const Json& o) { return Outcome(JsonRead::optionalInteger(o, "m")); },
         {none, none, fails, fails, std::optional<qint64>(94), std::optional<qint64>(0),
          std::optional<qint64>(-3), fails, fails, std::optional<qint64>(9223372036854775807), fails, fails,
          fails, fails, fails}},
        {"true unless false",
         [](const Json& o) { return Outcome(JsonRead::trueUnlessFalse(o, "m")); },
         {true, true, true, false, true, true, true, true, true, true, true, true, true, true, true}},
        {"true only if true",
         [](const Json& o) { return Outcome(JsonRead::trueOnlyIfTrue(o, "m")); },
         {false, false, true, false, false, false, false, false, false, false, false, false, false, false,
          false}},
    };
    for (const Rule& rule : rules) {
        // The lengths must agree before the loop, which indexes both lists with the same number.
        ASSERT_EQ(rule.expected.size(), memberValues.size());
        for (qsizetype i = 0; i < memberValues.size(); ++i) {
            SCOPED_TRACE(std::string(rule.name) + " of " + (memberValues[i] ? memberValues[i] : "(absent)"));
            EXPECT_EQ(outcome(rule.read, memberValues[i]), rule.expected[i]);
        }
    }
}

TEST(JsonRead, AcceptedButUnusedMembersAreTypeChecked) {
    // These checks give no value back, they either throw or return. They serve members that a
    // record doesn't keep but whose type must still be right, and they take absent and null as
    // fine.
    struct Rule {
        const char* name;
        void (*check)(const Json&, std::string_view);
        // Needs one entry for each sample value, as the loop below indexes it up to the length of
        // that list.
        QList<bool> accepted; // per memberValues
    };
    const QList<Rule> rules{
        {"text",
         JsonRead::requireTextIfPresent,
         {true, true, false, false, false, false, false, false, false, false, false, true, true, false,
          false}},
        {"integer",
         JsonRead::requireIntegerIfPresent,
         {true, true, false, false, true, true, true, false, false, true, false, false, false, false, false}},
        {"array",
         JsonRead::requireArrayIfPresent,
         {true, true, false, false, false, false, false, false, false, false, false, false, false, true,
          false}},
    };
    for (const Rule& rule : rules) {
        for (qsizetype i = 0; i < memberValues.size(); ++i) {
            SCOPED_TRACE(std::string(rule.name) + " of " + (memberValues[i] ? memberValues[i] : "(absent)"));
            bool accepted = true;
            try {
                rule.check(objectWith(memberValues[i]), "m");
            } catch (const Failure&) {
                accepted = false;
            }
            EXPECT_EQ(accepted, rule.accepted[i]);
        }
    }
}

TEST(JsonRead, FailureNamesTheMember) {
    try {
        // Only the quoted member name is looked for, so the rest of the message may be reworded
        // without breaking this test.
        AppSettings::fromJson(parse(R"({"opacityPercent":80.5})"));
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("\"opacityPercent\""))) << failure.what();
    }
}

TEST(AppSettings, ReadingRules) {
    const AppSettings defaults = AppSettings::defaults();
    // An empty optional means that reading must throw. In the copyWith calls an empty argument
    // leaves that setting as it was, so copyWith({}, 80) differs from the defaults in opacity
    // alone. The theme "mixed" reads as the default one, but the comparison respects case and
    // "Mixed" is kept as written. A wrong type fails for texts and numbers, while the switches
    // fall back: a sidebar value of 0 stays true and a password value of "true" stays false.
    const QList<std::pair<const char*, std::optional<AppSettings>>> cases{
        {"{}", defaults},
        {R"({"theme":"mixed"})", defaults},
        {R"({"theme":"Mixed"})", defaults.copyWith(QStringLiteral("Mixed"))},
        {R"({"theme":"light"})", defaults.copyWith(QStringLiteral("light"))},
        {R"({"theme":null,"opacityPercent":null,"contrastPercent":null})", defaults},
        {R"({"theme":7})", std::nullopt},
        {R"({"opacityPercent":80})", defaults.copyWith({}, 80)},
        {R"({"opacityPercent":80.5})", std::nullopt},
        {R"({"opacityPercent":94.0})", std::nullopt},
        {R"({"opacityPercent":"80"})", std::nullopt},
        {R"({"contrastPercent":120})", defaults.copyWith({}, {}, 120)},
        {R"({"contrastPercent":true})", std::nullopt},
        {R"({"translucentSidebar":null})", defaults},
        {R"({"translucentSidebar":0})", defaults},
        {R"({"translucentSidebar":"false"})", defaults},
        {R"({"translucentSidebar":false})", defaults.copyWith({}, {}, {}, false)},
        {R"({"passwordEnabled":"true","totpEnabled":1})", defaults},
        {R"({"unknown":[1,2],"theme":"dark"})", defaults},
        {"[]", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        if (expected) {
            EXPECT_EQ(AppSettings::fromJson(parse(text)), *expected);
        } else {
            EXPECT_THROW(AppSettings::fromJson(parse(text)), Failure);
        }
    }
    // All three switches are set against their defaults, so a member that was ignored or mixed up
    // with a neighbour would show.
    AppSettings locked = defaults;
    locked.passwordEnabled = true;
    locked.totpEnabled = true;
    locked.clientRegistrationEnabled = false;
    EXPECT_EQ(AppSettings::fromJson(
                  parse(R"({"passwordEnabled":true,"totpEnabled":true,"clientRegistrationEnabled":false})")),
              locked);
}

TEST(AppSettings, DefaultsJsonAndCopy) {
    // The dump is compared as text, which fixes the order of the members and the integer form of
    // the numbers too.
    EXPECT_EQ(AppSettings::defaults().toJson().dump(),
              R"({"theme":"dark","opacityPercent":94,"contrastPercent":100,"translucentSidebar":true,)"
              R"("clientRegistrationEnabled":true,"passwordEnabled":false,"totpEnabled":false})");

    AppSettings read = AppSettings::fromJson(parse(
        R"({"theme":"mixed","clientRegistrationEnabled":false,"passwordEnabled":true,"totpEnabled":true})"));
    // The four arguments replace theme, opacity, contrast and sidebar. The other three settings
    // differ from their defaults in the source, so the dump below shows that the copy carries them
    // over and doesn't reset them.
    const AppSettings changed = read.copyWith(QStringLiteral("light"), 80, 110, false);
    EXPECT_EQ(changed.toJson().dump(),
              R"({"theme":"light","opacityPercent":80,"contrastPercent":110,"translucentSidebar":false,)"
              R"("clientRegistrationEnabled":false,"passwordEnabled":true,"totpEnabled":true})");
    EXPECT_EQ(read.copyWith(), read);
    EXPECT_EQ(read.toJson()["theme"], "dark"); // "mixed" is saved back as dark
    // What is written must read back as an equal record.
    EXPECT_EQ(AppSettings::fromJson(changed.toJson()), changed);
}

TEST(AccountInfo, ReadingRules) {
    // Fields that aren't set here keep their initial values, which is also what absent and null
    // members have to give.
    AccountInfo onlyName;
    onlyName.name = QStringLiteral("acc1");
    AccountInfo full;
    full.name = QStringLiteral("acc2");
    full.email = QStringLiteral("a@b.c");
    full.plan = QStringLiteral("Pro");
    full.limitPercent = 42;
    full.limitText = QStringLiteral("42%");
    full.active = true;
    // The members limitUpdatedText and assignedTo are checked for type but leave no trace in the
    // record, which is why the third case equals a record without them. The elements of assignedTo
    // may be of mixed kinds, but the member itself has to be an array or null. Names respect case:
    // "Name" is an unknown member, so that text gives an untouched record and no failure.
    const QList<std::pair<const char*, std::optional<AccountInfo>>> cases{
        {R"({"name":"acc1"})", onlyName},
        {R"({"name":"acc1","email":null,"plan":null,"limitPercent":null,"limitText":null,"active":null})",
         onlyName},
        {R"({"name":"acc2","email":"a@b.c","plan":"Pro","limitPercent":42,"limitText":"42%","active":true,)"
         R"("limitUpdatedText":"now","assignedTo":[1,"x",null,{}]})",
         full},
        {R"({"name":"acc1","active":"true"})", onlyName},
        {R"({"name":"acc1","active":1})", onlyName},
        {R"({"name":"acc1","limitPercent":42.0})", std::nullopt},
        {R"({"name":"acc1","limitPercent":"42"})", std::nullopt},
        {R"({"name":7})", std::nullopt},
        {R"({"name":"acc1","assignedTo":"x"})", std::nullopt},
        {R"({"name":"acc1","assignedTo":{}})", std::nullopt},
        {R"({"name":"acc1","assignedTo":null})", onlyName},
        {R"({"name":"acc1","limitUpdatedText":5})", std::nullopt},
        {R"({"Name":"acc1"})", AccountInfo{}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        if (expected) {
            EXPECT_EQ(AccountInfo::fromJson(parse(text)), *expected);
        } else {
            EXPECT_THROW(AccountInfo::fromJson(parse(text)), Failure);
        }
    }
}

TEST(Records, SmallRecordsReadingRules) {
    // Each reader against its own cases; no matcher means the reader must fail.
    struct Case {
        const char* text;
        std::function<bool(const Json&)> matches; // nullptr: must fail
    };
    // Each of these helpers builds a function that reads the JSON and compares the result with one
    // expected record. The inner lambda captures by value, because the arguments are gone by the
    // time the case runs.
    const auto notification = [](QString kind, QString title, QString body) {
        return [=](const Json& j) {
            return ClientNotification::fromJson(j) == ClientNotification{kind, title, body};
        };
    };
    const auto status = [](bool active) {
        return [=](const Json& j) { return ClientStatus::fromJson(j) == ClientStatus{active}; };
    };
    // A message without a kind, or with a null one, is expected to read as "text"; its other
    // fields read as empty.
    const auto message = [](QString sender, QString kind, QString text, QString mediaUrl) {
        return [=](const Json& j) {
            return ChatMessage::fromJson(j) == ChatMessage{sender, kind, text, mediaUrl};
        };
    };
    const auto version = [](QString v, QString url) {
        return [=](const Json& j) { return VersionInfo::fromJson(j) == VersionInfo{v, url}; };
    };
    // Pairs a bare call of the reader with its cases. The bare call serves the failing cases,
    // which have no record to compare with. Several of those fail on members that the comparison
    // leaves out, such as an id of 3.0 or a publishedAt that is an object: unused members still
    // have to be of the right type.
    const QList<std::pair<std::function<void(const Json&)>, QList<Case>>> readers{
        {[](const Json& j) { ClientNotification::fromJson(j); },
         {
             {"{}", notification("", "", "")},
             {R"({"id":3,"kind":"chat","title":"T","body":"B"})", notification("chat", "T", "B")},
             {R"({"id":null,"kind":null})", notification("", "", "")},
             {R"({"id":3.0})", nullptr},
             {R"({"id":"3"})", nullptr},
             {R"({"title":false})", nullptr},
         }},
        {[](const Json& j) { ClientStatus::fromJson(j); },
         {
             {"{}", status(false)},
             {R"({"active":"true"})", status(false)},
             {R"({"active":true,"status":"ok"})", status(true)},
             {R"({"active":true,"status":1})", nullptr},
             {"[]", nullptr},
         }},
        {[](const Json& j) { ChatMessage::fromJson(j); },
         {
             {"{}", message("", "text", "", "")},
             {R"({"id":1,"personId":7,"sender":"client","kind":"image","text":"","mediaUrl":"/m/1.png",)"
              R"("createdUtc":"2024-01-01T00:00:00Z"})",
              message("client", "image", "", "/m/1.png")},
             {R"({"kind":null})", message("", "text", "", "")},
             {R"({"personId":"7"})", nullptr},
             {R"({"createdUtc":5})", nullptr},
             {R"({"mediaUrl":[]})", nullptr},
         }},
        {[](const Json& j) { VersionInfo::fromJson(j); },
         {
             {"{}", version("", "")},
             {R"({"version":"1.2.3","installerUrl":"http://x/i.exe","minimumVersion":"1.0.0",)"
              R"("checksumSha256":"ab","publishedAt":"2024"})",
              version("1.2.3", "http://x/i.exe")},
             {R"({"version":1.2})", nullptr},
             {R"({"minimumVersion":1})", nullptr},
             {R"({"checksumSha256":[]})", nullptr},
             {R"({"publishedAt":{}})", nullptr},
         }},
    };
    for (const auto& [read, cases] : readers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // An empty function counts as false, which sends the case to the branch that expects a
            // throw.
            if (c.matches) {
                EXPECT_TRUE(c.matches(parse(c.text)));
            } else {
                EXPECT_THROW(read(parse(c.text)), Failure);
            }
        }
    }
}

TEST(ClientProfile, JsonForm) {
    // The extra parentheses are needed, since the preprocessor would otherwise split the macro's
    // argument at the commas inside the braces.
    EXPECT_EQ((ClientProfile{7, QStringLiteral("A"), QStringLiteral("b")}.toJson().dump()),
              R"({"id":7,"name":"A","username":"b"})");
    // A missing or null id reads as 0 and missing names as empty strings. The unknown member
    // "role" is passed over, but a known one of the wrong type fails.
    const QList<std::pair<const char*, std::optional<ClientProfile>>> cases{
        {R"({"id":7})", ClientProfile{7, {}, {}}},
        {R"({"name":"A","username":"b"})", ClientProfile{0, QStringLiteral("A"), QStringLiteral("b")}},
        {R"({"id":null,"name":null,"username":null,"role":"x"})", ClientProfile{}},
        {R"({"id":"7"})", std::nullopt},
        {R"({"id":7.0})", std::nullopt},
        {R"({"name":1})", std::nullopt},
        {R"({"username":false})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        if (expected) {
            EXPECT_EQ(ClientProfile::fromJson(parse(text)), *expected);
        } else {
            EXPECT_THROW(ClientProfile::fromJson(parse(text)), Failure);
        }
    }
}

TEST(JsonRead, ListsFailAsAWhole) {
    // The size -1 marks a text that must throw. One bad element is enough: a good record followed
    // by 3, by null or by a record with a wrong type gives no partial list.
    const QList<std::pair<const char*, qsizetype>> cases{
        {"[]", 0},
        {R"([{"name":"a"},{"name":"b"}])", 2},
        {"{}", -1},
        {"null", -1},
        {R"("x")", -1},
        {R"([{"name":"a"},3])", -1},
        {R"([{"name":"a"},null])", -1},
        {R"([{"name":"a"},{"name":1}])", -1},
    };
    for (const auto& [text, size] : cases) {
        SCOPED_TRACE(text);
        if (size >= 0) {
            EXPECT_EQ(JsonRead::list<AccountInfo>(parse(text)).size(), size);
        } else {
            EXPECT_THROW(JsonRead::list<AccountInfo>(parse(text)), Failure);
        }
    }
    const auto accounts = JsonRead::list<AccountInfo>(parse(R"([{"name":"b"},{"name":"a"}])"));
    EXPECT_EQ(accounts.value(0).name, QStringLiteral("b")); // reply order kept
}

TEST(VersionInfo, VersionParts) {
    // Each run of ASCII digits gives one number and all else only separates, so "..1..2.." gives 1
    // and 2. A run too large for 64 bits gives 0 and keeps its place: "1.99999999999999999999.3"
    // becomes 1, 0, 3, so the 3 doesn't move up. Leading zeros are dropped, as in "007.010".
    const QList<std::pair<QString, QList<qint64>>> cases{
        {"v1.2.3-beta", {1, 2, 3}},
        {"1.0.0", {1, 0, 0}},
        {"", {}},
        {"beta", {}},
        {"..1..2..", {1, 2}},
        {"007.010", {7, 10}},
        {"1.99999999999999999999.3", {1, 0, 3}},
        {"9223372036854775807", {9223372036854775807}},
        {"9223372036854775808", {0}},
        {"2024-05-01T10", {2024, 5, 1, 10}},
        {QStringLiteral("1\u0661.2"), {1, 2}}, // Arabic-Indic digits are not ASCII digits
        {QStringLiteral("\uFF11.3"), {3}},
    };
    for (const auto& [text, parts] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(VersionInfo::versionParts(text), parts);
    }
}

TEST(VersionInfo, IsNewerThanOwnVersion) {
    const QList<std::pair<QString, bool>> cases{
        {"1.0.1", true},  {"1.1", true},      {"2", true},       {"v1.0.0-rc1", false},
        {"1.0.0", false}, {"1.0.0.9", false}, {"1", false},      {"0.9.9", false},
        {"", false},      {"1.0.-1", true},   {"0.99.0", false}, {"1.0.99999999999999999999", false},
    };
    for (const auto& [version, newer] : cases) {
        SCOPED_TRACE(version.toStdString());
        // Without an argument the comparison uses the default version, which has to rank as 1.0.0
        // for this table to hold. The table must change along with that default.
        EXPECT_EQ((VersionInfo{version, {}}.isNewerThan()), newer);
    }
    EXPECT_TRUE((VersionInfo{QStringLiteral("2.0.1"), {}}.isNewerThan(QStringLiteral("2.0.0"))));
    EXPECT_FALSE((VersionInfo{QStringLiteral("2.0.0"), {}}.isNewerThan(QStringLiteral("2.0.1"))));
}

} // namespace
