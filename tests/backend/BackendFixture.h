#pragma once

#include "BackendProcess.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

// A fresh backend.exe with an empty data directory for each test.
class BackendFixture : public ::testing::Test {
public:
    enum class Type { Text, Integer, Bool, Array, IntegerOrNull };

protected:
    QString dataDirectory() const { return m_tree.path("data"); }
    BackendProcess& server() { return *m_server; }
    void restart(const QStringList& extraArguments = {}, int stackKiB = 0);

    // Registers through the API and returns the profile.
    backend::Json registerClient(const std::string& username, const std::string& password = "secret",
                                 const std::string& name = "");
    BackendProcess::AdminRun admin(const QStringList& arguments, const QByteArray& input = {}) const;
    // Runs an admin command that must succeed.
    QString adminOk(const QStringList& arguments, const QByteArray& input = {}) const;

    // Every member present with exactly the JSON type the client's readers require.
    static void expectMembers(const backend::Json& object,
                              std::initializer_list<std::pair<const char*, Type>> members);
    // A JSON error reply {"error": text} with that status.
    static void expectError(const BackendProcess::Reply& reply, int status, const std::string& text = {});

private:
    TempTree m_tree;
    std::unique_ptr<BackendProcess> m_server = std::make_unique<BackendProcess>(dataDirectory());
};
