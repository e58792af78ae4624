/*
 * Declares the command-line tool that administers the server's database. A caller constructs it
 * with its streams and passes the arguments to run(), which picks an entry from a static command
 * table and calls the private handler named there. The stores are opened during run(), after the
 * arguments are parsed, so constructing the object touches no files.
 */
#pragma once

#include "backend/CommandLine.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace backend {

// Declarations are enough here, because these types appear only behind unique_ptr, as references
// or as return types of declared functions.
class MediaStore;
class PasswordHash;
class Store;
struct Client;
struct Account;

// backend.exe admin ...: the administrator's tool, working on the same database as the server.
class AdminCli {
public:
    AdminCli(std::ostream& out, std::ostream& err, std::istream& in);
    ~AdminCli();

    // Returns the exit code: 0 done, 1 failed, 2 wrong usage.
    int run(const std::vector<std::string>& arguments);

private:
    // One row of the command table; run() reads it for dispatch and the help functions for their
    // text.
    struct Command {
        std::vector<std::string> words;
        std::string arguments;
        std::string summary;
        std::vector<CommandLine::Option> options;
        std::string optionHelp;
        // Exact number required. Handlers index up to it without checking, so it must agree with
        // the handler's use.
        std::size_t positionals;
        int (AdminCli::*action)(const CommandLine&);
    };

    static const std::vector<Command>& commands();
    void printOverview() const;
    void printHelp(const Command& command) const;
    void open(const std::optional<std::string>& dataDirectory);

    Client client(const std::string& reference);
    Account account(const std::string& name);
    std::string readSecretLine(const std::string& prompt);

    int clientsList(const CommandLine&);
    int clientsAdd(const CommandLine&);
    int clientsActivate(const CommandLine&);
    int clientsDeactivate(const CommandLine&);
    int accountsList(const CommandLine&);
    int accountsAdd(const CommandLine&);
    int accountsEdit(const CommandLine&);
    int accountsRemove(const CommandLine&);
    int accountsLimit(const CommandLine&);
    int accountsSeed(const CommandLine&);
    int assign(const CommandLine&);
    int unassign(const CommandLine&);
    int notify(const CommandLine&);
    int chatList(const CommandLine&);
    int chatSend(const CommandLine&);
    int settingsShow(const CommandLine&);
    int settingsSet(const CommandLine&);
    int lockShow(const CommandLine&);
    int lockSetPassword(const CommandLine&);
    int lockClearPassword(const CommandLine&);
    int lockEnableTotp(const CommandLine&);
    int lockDisableTotp(const CommandLine&);
    int versionShow(const CommandLine&);
    int versionPublish(const CommandLine&);

    // The streams are held by reference and must outlive this object.
    std::ostream& m_out;
    std::ostream& m_err;
    std::istream& m_in;
    // Null until open() has run; handlers use both stores without a test.
    std::unique_ptr<Store> m_store;
    std::unique_ptr<MediaStore> m_media;
    // Created by the first command that hashes a password.
    std::unique_ptr<PasswordHash> m_passwords;
};

} // namespace backend
