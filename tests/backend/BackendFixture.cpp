/*
 * Gives the backend tests a running server and the checks they share. API requests go to the
 * server process, while admin commands run as separate processes on the same data directory, which
 * is how changes made by one become visible to the other. Helpers that return a value record a
 * failure and carry on, so a test may continue with an unusable result.
 */
#include "BackendFixture.h"

using backend::Json;

void BackendFixture::restart(const QStringList& extraArguments, int stackKiB) {
    // The old server must be gone before the new one starts. With the assignment alone, the new
    // process would be running on the same data directory before the old one was destroyed.
    m_server.reset();
    m_server = std::make_unique<BackendProcess>(dataDirectory(), extraArguments, stackKiB);
}

Json BackendFixture::registerClient(const std::string& username, const std::string& password,
                                    const std::string& name) {
    const auto reply = server().postJson(
        "/api/client/register",
        Json{{"name", name.empty() ? username : name}, {"username", username}, {"password", password}});
    EXPECT_EQ(reply.status / 100, 2) << reply.body;
    return reply.json;
}

BackendProcess::AdminRun BackendFixture::admin(const QStringList& arguments, const QByteArray& input) const {
    return BackendProcess::admin(dataDirectory(), arguments, input);
}

QString BackendFixture::adminOk(const QStringList& arguments, const QByteArray& input) const {
    const auto run = admin(arguments, input);
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString() << ": " << run.err.toStdString();
    return run.out;
}

// Members that are not listed are ignored. A failed ASSERT leaves this function, not the calling
// test.
void BackendFixture::expectMembers(const Json& object,
                                   std::initializer_list<std::pair<const char*, Type>> members) {
    ASSERT_TRUE(object.is_object()) << object.dump();
    for (const auto& [key, type] : members) {
        ASSERT_TRUE(object.contains(key)) << key << " missing in " << object.dump();
        const auto& value = object.at(key);
        switch (type) {
        case Type::Text:
            EXPECT_TRUE(value.is_string()) << key << " in " << object.dump();
            break;
        case Type::Integer:
            // True for signed and unsigned integers, but not for a number written as 94.0.
            EXPECT_TRUE(value.is_number_integer()) << key << " in " << object.dump();
            break;
        case Type::Bool:
            EXPECT_TRUE(value.is_boolean()) << key << " in " << object.dump();
            break;
        case Type::Array:
            EXPECT_TRUE(value.is_array()) << key << " in " << object.dump();
            break;
        case Type::IntegerOrNull:
            EXPECT_TRUE(value.is_number_integer() || value.is_null()) << key << " in " << object.dump();
            break;
        }
    }
}

void BackendFixture::expectError(const BackendProcess::Reply& reply, int status, const std::string& text) {
    EXPECT_EQ(reply.status, status) << reply.body;
    EXPECT_EQ(reply.contentType, "application/json") << reply.body;
    ASSERT_TRUE(reply.json.is_object()) << reply.body;
    ASSERT_TRUE(reply.json.contains("error") && reply.json["error"].is_string()) << reply.body;
    EXPECT_FALSE(reply.json["error"].get<std::string>().empty());
    // Without a given text, any non-empty message will do.
    if (!text.empty()) {
        EXPECT_EQ(reply.json["error"], text);
    }
}
