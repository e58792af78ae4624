/*
 * Carries out the administrator's commands against the database and media directory that the
 * server works with. run() strips the data directory option, matches the leading words against the
 * table in commands(), parses what is left, opens the stores and calls the handler the table entry
 * points to. The handlers read m_store and m_media unchecked, so open() has to come first. A
 * handler reports failure by throwing: UsageError becomes exit code 2, other standard exceptions
 * become 1. Names and texts pass through printable() before they reach the terminal, and passwords
 * come from the input stream, not from the arguments.
 */
#include "backend/AdminCli.h"

#include "backend/ApiError.h"
#include "backend/DataDirectory.h"
#include "backend/MediaStore.h"
#include "backend/PasswordHash.h"
#include "backend/Records.h"
#include "backend/Store.h"
#include "backend/Text.h"
#include "backend/Totp.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace backend {

namespace {

// The product is 20971520 bytes. A file of exactly that size is accepted and one byte more is
// refused, and the error text in chatSend() repeats the figure, so change both together.
constexpr std::size_t maxMediaBytes = 20 * 1024 * 1024;

// Text from clients may hold terminal escapes; show it, never obey it.
std::string printable(const std::string& value) {
    // Works byte by byte and leaves UTF-8 letters whole. ESC followed by "[2J" comes out as
    // "?[2J", which a terminal shows as plain characters.
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // char may be signed, and then the bytes of a multi-byte letter would be negative and fall
        // under the c < 0x20 test. The cast keeps them at 0x80 and above.
        const auto c = static_cast<unsigned char>(value[i]);
        // The control characters U+0080 to U+009F are encoded as C2 80 to C2 9F, and some
        // terminals obey them like ESC sequences; C2 9B, for example, acts as ESC [. Both bytes
        // are tested because 80 to 9F are also ordinary second bytes, as in C3 80 for an accented
        // A. The size test keeps i + 1 inside the string.
        const bool c1 = c == 0xC2 && i + 1 < value.size() &&
                        static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(value[i + 1]) <= 0x9F;
        if (c1) {
            out += '?';
            // Skips the second byte, so the pair becomes one question mark and no stray
            // continuation byte is left behind.
            ++i;
        } else if (c == '\n') {
            // A line break becomes a space, which keeps a chat message or a table cell on one
            // output line.
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Collects rows and prints them as left-aligned columns. The header is row 0, so m_rows is never
// empty and print() can take the column count from front().
class Table {
public:
    explicit Table(std::vector<std::string> header) { m_rows.push_back(std::move(header)); }
    // Cells are cleaned on entry, so the widths are later measured on exactly the text that is
    // printed. A row must not have more cells than the header, because print() indexes the widths
    // by cell position without a check.
    void add(std::vector<std::string> row) {
        for (auto& cell : row)
            cell = printable(cell);
        m_rows.push_back(std::move(row));
    }
    // Two passes: the first finds the widest cell of each column, the second pads to it. With a
    // widest cell of 8 code points, "Bob" is followed by 8 - 3 + 2 = 7 spaces. The last cell gets
    // no padding, so lines don't end in blanks.
    void print(std::ostream& out) const {
        std::vector<std::size_t> widths(m_rows.front().size(), 0);
        // Width is counted in code points because a byte count would push the columns apart after
        // accented letters.
        for (const auto& row : m_rows)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], text::codePoints(row[i]));
        for (const auto& row : m_rows) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                out << row[i];
                if (i + 1 < row.size())
                    out << std::string(widths[i] - text::codePoints(row[i]) + 2, ' ');
            }
            out << '\n';
        }
    }

private:
    std::vector<std::vector<std::string>> m_rows;
};

// An option given with an empty value is treated like a missing one. The UsageError makes run()
// point to the command's help and return 2.
std::string required(const CommandLine& line, const std::string& name) {
    const auto value = line.value(name);
    if (!value || value->empty())
        throw UsageError("--" + name + " is required");
    return *value;
}

// A name an administrator types: not empty, no control characters, valid UTF-8.
std::string plainText(const std::string& value, const std::string& what) {
    if (value.empty() || !text::isValidUtf8(value) || text::hasControlCharacters(value))
        throw UsageError(what + " must be non-empty UTF-8 text without control characters");
    return value;
}

// Both ends are allowed, so 0 and 100 pass while -1 and 101 are refused.
std::int64_t percent(long long value) {
    if (value < 0 || value > 100)
        throw UsageError("a limit is a percentage from 0 to 100");
    return value;
}

// With a percentage of 40 and the text "40% left" this gives "40% (40% left)". Without a
// percentage the text stands alone, and it may be empty.
std::string limitShown(const Account& account) {
    return account.limitPercent ? std::to_string(*account.limitPercent) + "% (" + account.limitText + ")"
                                : account.limitText;
}

#ifdef _WIN32
// Hides typed characters for as long as the object lives. The destructor restores the saved mode
// even when reading throws.
class EchoOff {
public:
    EchoOff() {
        m_handle = GetStdHandle(STD_INPUT_HANDLE);
        // The old mode must be read first, since it is both the base for the new mode and what the
        // destructor writes back. Only the echo bit is cleared. If either call fails, as it does
        // when input is redirected from a file, m_active stays false and nothing is restored.
        m_active = GetConsoleMode(m_handle, &m_mode) && SetConsoleMode(m_handle, m_mode & ~ENABLE_ECHO_INPUT);
    }
    ~EchoOff() {
        if (m_active)
            SetConsoleMode(m_handle, m_mode);
    }

private:
    HANDLE m_handle;
    DWORD m_mode = 0;
    bool m_active = false;
};
bool stdinIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}
#else
// The POSIX counterpart with the same contract: echo is off while the object lives, and the saved
// settings come back at the end of the scope.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the
            // prompt don't end up in the password.
            m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the terminal a second time from its own destructor, possibly in the
    // middle of another prompt.
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};
bool stdinIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}
#endif

} // namespace

AdminCli::AdminCli(std::ostream& out, std::ostream& err, std::istream& in)
    : m_out(out)
    , m_err(err)
    , m_in(in) {}

// Defined here because destroying the unique_ptr members needs the complete store and hash types,
// which the header only declares.
AdminCli::~AdminCli() = default;

// The single table behind dispatch, argument checking and help. Each entry gives the command
// words, the argument text, the summary, the accepted options, their help text, the number of
// positionals and the handler. An option marked true carries a value, one marked false is a bare
// switch. The option list and its help text are separate, so a new option has to be entered in
// both.
const std::vector<AdminCli::Command>& AdminCli::commands() {
    // Built once on the first call and kept until the program ends, which lets run() hold a
    // pointer to an entry.
    static const std::vector<Command> list = {
        {{"clients", "list"}, "", "List the clients.", {}, "", 0, &AdminCli::clientsList},
        {{"clients", "add"},
         "<username>",
         "Create a client; the password is read from standard input.",
         {{"name", true}},
         "  --name NAME        display name (default: the username)\n",
         1,
         &AdminCli::clientsAdd},
        {{"clients", "activate"},
         "<client>",
         "Let a client use the service again.",
         {},
         "",
         1,
         &AdminCli::clientsActivate},
        {{"clients", "deactivate"},
         "<client>",
         "Lock a client out; its app logs out.",
         {},
         "",
         1,
         &AdminCli::clientsDeactivate},
        {{"accounts", "list"},
         "",
         "List all accounts, or those of one client.",
         {{"client", true}},
         "  --client CLIENT    only the accounts assigned to that client\n",
         0,
         &AdminCli::accountsList},
        {{"accounts", "add"},
         "<name>",
         "Add an account.",
         {{"email", true}, {"plan", true}, {"limit", true}, {"limit-text", true}},
         "  --email EMAIL      required\n"
         "  --plan PLAN        required\n"
         "  --limit PERCENT    remaining limit, 0 to 100 (default: unknown)\n"
         "  --limit-text TEXT  remaining limit as shown (default: \"PERCENT% left\")\n",
         1,
         &AdminCli::accountsAdd},
        {{"accounts", "edit"},
         "<name>",
         "Change an account's name, email or plan.",
         {{"rename", true}, {"email", true}, {"plan", true}},
         "  --rename NAME\n  --email EMAIL\n  --plan PLAN\n",
         1,
         &AdminCli::accountsEdit},
        {{"accounts", "remove"},
         "<name>",
         "Remove an account and its assignments.",
         {},
         "",
         1,
         &AdminCli::accountsRemove},
        {{"accounts", "limit"},
         "<name>",
         "Set an account's remaining limit.",
         {{"percent", true}, {"text", true}, {"unknown", false}},
         "  --percent N        0 to 100\n"
         "  --text TEXT        as shown (default: \"N% left\")\n"
         "  --unknown          the limit is not known\n",
         1,
         &AdminCli::accountsLimit},
        {{"accounts", "seed"},
         "",
         "Add many generated accounts to one client (for load tests).",
         {{"client", true}, {"count", true}, {"prefix", true}},
         "  --client CLIENT    required\n"
         "  --count N          required\n"
         "  --prefix TEXT      account names are PREFIX-00001 ... (default: bench)\n",
         0,
         &AdminCli::accountsSeed},
        {{"assign"},
         "<account> <client>",
         "Assign an account to a client.",
         {{"active", false}},
         "  --active           also make it the client's active account\n",
         2,
         &AdminCli::assign},
        {{"unassign"},
         "<account> <client>",
         "Take an account away from a client.",
         {},
         "",
         2,
         &AdminCli::unassign},
        {{"notify"},
         "<client>",
         "Send a client a notification.",
         {{"title", true}, {"body", true}, {"kind", true}},
         "  --title TEXT       required\n"
         "  --body TEXT        required\n"
         "  --kind KIND        (default: info; \"chat\" ones are not shown on the Accounts page)\n",
         1,
         &AdminCli::notify},
        {{"chat", "list"},
         "<client>",
         "Show the conversation with a client.",
         {},
         "",
         1,
         &AdminCli::chatList},
        {{"chat", "send"},
         "<client>",
         "Write to a client as the administrator (also queues a \"chat\" notification).",
         {{"text", true}, {"image", true}, {"voice", true}},
         "  --text TEXT\n"
         "  --image FILE       attach a PNG, JPEG, GIF or WebP picture\n"
         "  --voice FILE       attach a voice note\n",
         1,
         &AdminCli::chatSend},
        {{"settings", "show"}, "", "Show the settings.", {}, "", 0, &AdminCli::settingsShow},
        {{"settings", "set"},
         "",
         "Change appearance and registration settings.",
         {{"theme", true},
          {"opacity", true},
          {"contrast", true},
          {"translucent-sidebar", true},
          {"registration", true},
          {"demo-accounts", true}},
         "  --theme NAME                    dark, light or system\n"
         "  --opacity PERCENT               window opacity\n"
         "  --contrast PERCENT\n"
         "  --translucent-sidebar on|off\n"
         "  --registration on|off           whether new clients may register\n"
         "  --demo-accounts on|off          give newly registered clients the demo accounts\n",
         0,
         &AdminCli::settingsSet},
        {{"lock", "show"}, "", "Show how the app lock is set.", {}, "", 0, &AdminCli::lockShow},
        {{"lock", "set-password"},
         "",
         "Set the app-lock password, read from standard input.",
         {},
         "",
         0,
         &AdminCli::lockSetPassword},
        {{"lock", "clear-password"},
         "",
         "Remove the app-lock password.",
         {},
         "",
         0,
         &AdminCli::lockClearPassword},
        {{"lock", "enable-totp"},
         "",
         "Enable authenticator codes with a new secret and print its otpauth URI.",
         {{"issuer", true}, {"account", true}},
         "  --issuer TEXT      shown by the authenticator app (default: Tarvik Client)\n"
         "  --account TEXT     (default: app lock)\n",
         0,
         &AdminCli::lockEnableTotp},
        {{"lock", "disable-totp"}, "", "Disable authenticator codes.", {}, "", 0, &AdminCli::lockDisableTotp},
        {{"version", "show"}, "", "Show the published client version.", {}, "", 0, &AdminCli::versionShow},
        {{"version", "publish"},
         "<version>",
         "Publish a new client version.",
         {{"installer-url", true}, {"minimum", true}, {"sha256", true}},
         "  --installer-url URL  required, http or https\n"
         "  --minimum VERSION    oldest version still supported\n"
         "  --sha256 HEX         checksum of the installer\n",
         1,
         &AdminCli::versionPublish},
    };
    return list;
}

void AdminCli::printOverview() const {
    m_out << "Usage: backend.exe admin [--data-dir DIR] <command> [arguments] [options]\n"
             "\n"
             "Works on the server's database (default $TARVIK_SWITCHER_BASE/data, else ./data).\n"
             "A <client> is a username (or a numeric id). Every command takes --help.\n"
             "\n"
             "Commands:\n";
    for (const auto& command : commands()) {
        std::string words;
        for (const auto& word : command.words)
            words += word + " ";
        words += command.arguments;
        // Pads the command column to 34 characters: "clients list " has 13, so 21 spaces follow. A
        // longer entry gets one space, which also keeps the unsigned subtraction from wrapping
        // around.
        m_out << "  " << words << std::string(words.size() < 34 ? 34 - words.size() : 1, ' ')
              << command.summary << "\n";
    }
}

void AdminCli::printHelp(const Command& command) const {
    m_out << "Usage: backend.exe admin";
    for (const auto& word : command.words)
        m_out << " " << word;
    if (!command.arguments.empty())
        m_out << " " << command.arguments;
    if (!command.options.empty())
        m_out << " [options]";
    m_out << "\n\n" << command.summary << "\n\nOptions:\n" << command.optionHelp;
    // These two are accepted by every command but stand in no table entry, because run() handles
    // them itself. They are therefore added to each help text here.
    m_out << "  --data-dir DIR     the server's data directory\n"
             "  --help             this text\n";
}

int AdminCli::run(const std::vector<std::string>& arguments) {
    // --data-dir may stand anywhere.
    std::optional<std::string> dataDirectory;
    // What remains after the data directory option is taken out. The command words are matched at
    // the front of this list, so the option may even stand before or between them.
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The value is consumed together with the option. As the very last argument the option has
        // no value and stays in rest. If it is given more than once, the last one wins.
        if (arguments[i] == "--data-dir" && i + 1 < arguments.size()) {
            dataDirectory = arguments[++i];
        } else if (arguments[i].rfind("--data-dir=", 0) == 0) {
            // 11 is the length of "--data-dir=", so "--data-dir=/srv/x" yields "/srv/x".
            dataDirectory = arguments[i].substr(11);
        } else {
            rest.push_back(arguments[i]);
        }
    }

    const Command* command = nullptr;
    for (const auto& candidate : commands()) {
        // The size test must come first, because std::equal would otherwise read past the end of
        // rest. No entry's words are the beginning of another's, so at most one entry matches. An
        // entry that broke this would win or lose by its place in the table.
        if (rest.size() >= candidate.words.size() &&
            std::equal(candidate.words.begin(), candidate.words.end(), rest.begin()))
            command = &candidate;
    }
    if (!command) {
        // Reached when no command matched, so "clients --help" prints the overview too. Asking for
        // help returns 0, while giving no command at all prints the same text but counts as wrong
        // usage and returns 2.
        const bool askedForHelp = rest.empty() ||
                                  std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
                                  rest.front() == "help";
        if (askedForHelp) {
            printOverview();
            return rest.empty() ? 2 : 0;
        }
        m_err << "backend.exe admin: unknown command \"" << printable(rest.front())
              << "\"\nTry backend.exe admin --help\n";
        return 2;
    }

    // Drops the matched command words. For "assign A B" the list becomes "A B", for "clients add
    // ann" it is "ann".
    const std::vector<std::string> commandArguments(rest.begin() + static_cast<long>(command->words.size()),
                                                    rest.end());
    // A copy, because the table is shared and constant while --help has to be added for parsing.
    auto options = command->options;
    options.push_back({"help", false});
    try {
        const CommandLine line(commandArguments, options);
        // Help comes before the argument count and before open(), so it works without arguments
        // and without a database.
        if (line.has("help")) {
            printHelp(*command);
            return 0;
        }
        // Handlers index positionals() without checking, so this exact match is what keeps those
        // accesses in range. "assign A" fails with "expected <account> <client>".
        if (line.positionals().size() != command->positionals)
            throw UsageError("expected " +
                             (command->arguments.empty() ? "no arguments" : command->arguments));
        open(dataDirectory);
        return (this->*(command->action))(line);
    } catch (const UsageError& error) {
        m_err << "backend.exe admin: " << error.what() << "\nTry backend.exe admin";
        for (const auto& word : command->words)
            m_err << " " << word;
        m_err << " --help\n";
        return 2;
    } catch (const std::exception& error) {
        m_err << "backend.exe admin: " << error.what() << "\n";
        return 1;
    }
}

// Has to run before any handler, since both pointers are null until then. The DataDirectory object
// only supplies the two paths and ends with this function.
void AdminCli::open(const std::optional<std::string>& dataDirectory) {
    const DataDirectory data(DataDirectory::resolve(dataDirectory));
    m_store = std::make_unique<Store>(data.databaseFile());
    m_media = std::make_unique<MediaStore>(data.mediaDirectory());
}

// Resolves what the administrator typed to a client record. The username is tried first, so a
// client named "42" is found before the client with id 42. Never returns an empty result: with no
// match it throws, and the command ends with exit code 1.
Client AdminCli::client(const std::string& reference) {
    if (auto found = m_store->clientByUsername(reference))
        return *found;
    if (const auto id = text::parseInteger(reference))
        if (auto found = m_store->client(*id))
            return *found;
    throw ApiError(404, "no client \"" + printable(reference) + "\"");
}

Account AdminCli::account(const std::string& name) {
    if (auto found = m_store->accountByName(name))
        return *found;
    throw ApiError(404, "no account \"" + printable(name) + "\"");
}

// Reads one line for a password. At a real terminal it prompts and hides the typing; with piped
// input or another stream it reads silently. At end of input the result is empty, which the
// callers refuse.
std::string AdminCli::readSecretLine(const std::string& prompt) {
    std::string line;
    if (&m_in == &std::cin && stdinIsTerminal()) {
        // The prompt goes to the error stream so that redirected standard output holds only
        // results. It is flushed because the read that follows waits for the user.
        m_err << prompt << std::flush;
        EchoOff quiet;
        std::getline(m_in, line);
        // With echo off the user's own Enter is not shown, so the cursor is moved to the next line
        // here.
        m_err << "\n";
    } else {
        std::getline(m_in, line);
    }
    // std::getline removes only the line feed. Input with Windows line ends would otherwise leave
    // a carriage return in the password, and later logins would not match it.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int AdminCli::clientsList(const CommandLine&) {
    Table table({"ID", "USERNAME", "NAME", "STATUS", "CREATED"});
    for (const auto& client : m_store->clients())
        table.add({std::to_string(client.id), client.username, client.name,
                   client.active ? "active" : "inactive", client.createdUtc});
    table.print(m_out);
    return 0;
}

// The name falls back to the username. Both are trimmed before the check, so a username of blanks
// only is refused as empty.
int AdminCli::clientsAdd(const CommandLine& line) {
    const auto username = plainText(text::trimmed(line.positionals()[0]), "the username");
    const auto name = plainText(text::trimmed(line.value("name").value_or(username)), "the name");
    // Checked before the prompt, so nobody types a password for a name that can't be used.
    if (m_store->clientByUsername(username))
        throw ApiError(409, "username already taken");
    const auto password = readSecretLine("Password for " + username + ": ");
    if (password.empty())
        throw ApiError(400, "the password must not be empty");
    // The hasher is created on first need, so commands that handle no password never set it up.
    if (!m_passwords)
        m_passwords = std::make_unique<PasswordHash>();
    const auto created = m_store->createClient(username, name, m_passwords->hash(password), false);
    m_out << "created client " << created.id << " (" << printable(created.username) << ")\n";
    return 0;
}

int AdminCli::clientsActivate(const CommandLine& line) {
    const auto found = client(line.positionals()[0]);
    m_store->setClientActive(found.id, true);
    m_out << "client " << printable(found.username) << " is active\n";
    return 0;
}

int AdminCli::clientsDeactivate(const CommandLine& line) {
    const auto found = client(line.positionals()[0]);
    m_store->setClientActive(found.id, false);
    m_out << "client " << printable(found.username) << " is inactive\n";
    return 0;
}

// Prints one of two tables. With --client it shows that client's accounts and marks the active
// one; without it, all accounts with the usernames they are assigned to, joined as "ann, bob".
int AdminCli::accountsList(const CommandLine& line) {
    if (const auto reference = line.value("client")) {
        const auto owner = client(*reference);
        Table table({"NAME", "EMAIL", "PLAN", "LIMIT", "ACTIVE"});
        for (const auto& [account, active] : m_store->assignedAccounts(owner.id))
            table.add({account.name, account.email, account.plan, limitShown(account), active ? "yes" : ""});
        table.print(m_out);
        return 0;
    }
    Table table({"NAME", "EMAIL", "PLAN", "LIMIT", "ASSIGNED TO"});
    for (const auto& account : m_store->accounts()) {
        std::string assigned;
        for (const auto& username : m_store->assignees(account.id))
            assigned += (assigned.empty() ? "" : ", ") + username;
        table.add({account.name, account.email, account.plan, limitShown(account), assigned});
    }
    table.print(m_out);
    return 0;
}

int AdminCli::accountsAdd(const CommandLine& line) {
    Account account;
    account.name = plainText(line.positionals()[0], "the account name");
    account.email = plainText(required(line, "email"), "the email");
    account.plan = plainText(required(line, "plan"), "the plan");
    // Without --limit the percentage stays unset, which means unknown and differs from 0.
    if (const auto limit = line.integer("limit"))
        account.limitPercent = percent(*limit);
    if (const auto limitText = line.value("limit-text"))
        account.limitText = plainText(*limitText, "the limit text");
    const auto added = m_store->addAccount(account);
    m_out << "added account " << printable(added.name) << "\n";
    return 0;
}

// Fields left unset in the change stand for "leave as it is". At least one must be given,
// otherwise the command is refused before the store is touched.
int AdminCli::accountsEdit(const CommandLine& line) {
    AccountChange change;
    if (const auto value = line.value("rename"))
        change.name = plainText(*value, "the account name");
    if (const auto value = line.value("email"))
        change.email = plainText(*value, "the email");
    if (const auto value = line.value("plan"))
        change.plan = plainText(*value, "the plan");
    if (!change.name && !change.email && !change.plan)
        throw UsageError("nothing to change");
    const auto edited = m_store->editAccount(line.positionals()[0], change);
    // Prints the name from the returned account, so after --rename the new name appears.
    m_out << "changed account " << printable(edited.name) << "\n";
    return 0;
}

int AdminCli::accountsRemove(const CommandLine& line) {
    m_store->removeAccount(line.positionals()[0]);
    m_out << "removed account " << printable(line.positionals()[0]) << "\n";
    return 0;
}

int AdminCli::accountsLimit(const CommandLine& line) {
    const auto value = line.integer("percent");
    // True when both or neither are given, and both cases are refused. With only --percent 40 the
    // comparison is false == true, so the command goes on.
    if (line.has("unknown") == value.has_value())
        throw UsageError("give either --percent or --unknown");
    std::string limitText;
    if (const auto shown = line.value("text"))
        limitText = plainText(*shown, "the limit text");
    std::optional<std::int64_t> limit;
    if (value)
        limit = percent(*value);
    // An unset limit records it as unknown. Without --text an empty string is passed on, and the
    // line printed afterwards shows what the store returned.
    const auto changed = m_store->setLimit(line.positionals()[0], limit, limitText);
    m_out << printable(changed.name) << ": " << printable(limitShown(changed)) << "\n";
    return 0;
}

int AdminCli::accountsSeed(const CommandLine& line) {
    const auto owner = client(required(line, "client"));
    const auto count = line.integer("count");
    // A missing count is tested first, because the comparisons read its value. The upper bound
    // also guarantees that the cast to int below loses nothing.
    if (!count || *count < 1 || *count > 1000000)
        throw UsageError("--count must be from 1 to 1000000");
    const auto prefix = plainText(line.value("prefix").value_or("bench"), "the prefix");
    const int added = m_store->seedAccounts(owner.id, static_cast<int>(*count), prefix);
    m_out << "added " << added << " accounts to " << printable(owner.username) << "\n";
    return 0;
}

// Both names are resolved before anything is written, so a mistyped account or client stops the
// command without a change.
int AdminCli::assign(const CommandLine& line) {
    const auto target = account(line.positionals()[0]);
    const auto owner = client(line.positionals()[1]);
    m_store->assign(target.id, owner.id, line.has("active"));
    m_out << "assigned " << printable(target.name) << " to " << printable(owner.username)
          << (line.has("active") ? " (active)" : "") << "\n";
    return 0;
}

int AdminCli::unassign(const CommandLine& line) {
    const auto target = account(line.positionals()[0]);
    const auto owner = client(line.positionals()[1]);
    m_store->unassign(target.id, owner.id);
    m_out << "unassigned " << printable(target.name) << " from " << printable(owner.username) << "\n";
    return 0;
}

int AdminCli::notify(const CommandLine& line) {
    const auto owner = client(line.positionals()[0]);
    const auto title = required(line, "title");
    const auto body = required(line, "body");
    const auto kind = line.value("kind").value_or("info");
    // Title and body are free text, so they are checked for valid UTF-8 only and not with the
    // stricter plainText(). Pointers avoid copying the strings into the list.
    for (const auto* value : {&title, &body, &kind})
        if (!text::isValidUtf8(*value))
            throw UsageError("texts must be UTF-8");
    const auto id = m_store->addNotification(owner.id, kind, title, body);
    m_out << "queued notification " << id << " for " << printable(owner.username) << "\n";
    return 0;
}

int AdminCli::chatList(const CommandLine& line) {
    const auto owner = client(line.positionals()[0]);
    for (const auto& message : m_store->messages(owner.id)) {
        m_out << message.createdUtc << "  " << printable(message.sender) << "  [" << printable(message.kind)
              << "]";
        if (!message.text.empty())
            m_out << "  " << printable(message.text);
        if (!message.mediaName.empty())
            m_out << "  (media: " << m_media->locate(message.mediaName).value_or(message.mediaName).string()
                  << ")";
        m_out << "\n";
    }
    return 0;
}

// Sends text, one attachment, or an attachment with text. The file is stored first because the
// message has to carry its stored name, and it is removed again if the message can't be added.
int AdminCli::chatSend(const CommandLine& line) {
    const auto owner = client(line.positionals()[0]);
    const auto messageText = line.value("text").value_or("");
    if (!text::isValidUtf8(messageText))
        throw UsageError("the text must be UTF-8");
    if (line.has("image") && line.has("voice"))
        throw UsageError("attach either --image or --voice");
    std::string kind = "text";
    std::string mediaName;
    // Holds no value when neither option was given; the text must then contain more than blanks.
    // An attachment may go without text.
    if (const auto file = line.has("image") ? line.value("image") : line.value("voice")) {
        kind = line.has("image") ? "image" : "voice";
        // The argument is treated as UTF-8. Building the path from a plain char string would use
        // the system code page on Windows and miss files with accented names. Binary mode keeps
        // line-end bytes unchanged.
        std::ifstream in(std::filesystem::path(std::u8string(file->begin(), file->end())), std::ios::binary);
        if (!in)
            throw ApiError(400, "cannot read " + *file);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > maxMediaBytes)
            throw ApiError(413, "the file is larger than 20 MiB");
        mediaName = m_media->save(bytes, kind == "image" ? MediaStore::Kind::Image : MediaStore::Kind::Voice);
    } else if (text::trimmed(messageText).empty()) {
        throw UsageError("give --text, --image or --voice");
    }
    try {
        const auto added =
            m_store->addMessage(ChatMessage{0, owner.id, "admin", kind, messageText, mediaName, ""},
                                std::string("New message from admin"));
        m_out << "sent message " << added.id << " to " << printable(owner.username) << "\n";
    } catch (...) {
        // Without this the saved file would stay behind with no message referring to it. The
        // exception is passed on so that run() still reports the failure.
        m_media->remove(mediaName);
        throw;
    }
    return 0;
}

int AdminCli::settingsShow(const CommandLine&) {
    const auto settings = m_store->settings();
    const auto lock = m_store->lockState();
    m_out << "theme                " << printable(settings.theme) << "\n"
          << "opacity              " << settings.opacityPercent << "%\n"
          << "contrast             " << settings.contrastPercent << "%\n"
          << "translucent sidebar  " << (settings.translucentSidebar ? "on" : "off") << "\n"
          << "registration         " << (settings.clientRegistrationEnabled ? "on" : "off") << "\n"
          << "demo accounts        " << (settings.demoAccountsEnabled ? "on" : "off") << "\n"
          << "lock password        " << (lock.passwordEnabled() ? "set" : "not set") << "\n"
          << "authenticator codes  " << (lock.totpEnabled() ? "on" : "off") << "\n";
    return 0;
}

int AdminCli::settingsSet(const CommandLine& line) {
    // Options that were not given leave their fields unset, so one setting can be changed without
    // restating the others.
    SettingsChange change;
    if (const auto theme = line.value("theme")) {
        change.theme = plainText(*theme, "the theme");
        // The limit of 32 counts code points, so 32 accented letters pass although they take 64
        // bytes.
        if (text::codePoints(*change.theme) > 32)
            throw UsageError("the theme name is too long");
    }
    change.opacityPercent = line.integer("opacity");
    change.contrastPercent = line.integer("contrast");
    change.translucentSidebar = line.onOff("translucent-sidebar");
    change.clientRegistrationEnabled = line.onOff("registration");
    change.demoAccountsEnabled = line.onOff("demo-accounts");
    m_store->changeSettings(change);
    // Reads the settings back from the store, so the output is the saved state and not an echo of
    // the options.
    return settingsShow(line);
}

int AdminCli::lockShow(const CommandLine&) {
    const auto lock = m_store->lockState();
    m_out << "lock password        " << (lock.passwordEnabled() ? "set" : "not set") << "\n"
          << "authenticator codes  " << (lock.totpEnabled() ? "on" : "off") << "\n";
    return 0;
}

int AdminCli::lockSetPassword(const CommandLine&) {
    const auto password = readSecretLine("New app-lock password: ");
    if (password.empty())
        throw ApiError(400, "the password must not be empty");
    // The second entry is asked for only at a terminal, where typing is hidden. Piped input
    // therefore needs just one line. The condition is evaluated left to right, so nothing more is
    // read in the piped case.
    if (&m_in == &std::cin && stdinIsTerminal() && readSecretLine("Again: ") != password)
        throw ApiError(400, "the passwords differ");
    if (!m_passwords)
        m_passwords = std::make_unique<PasswordHash>();
    m_store->setLockPassword(m_passwords->hash(password));
    m_out << "the app lock asks for the password\n";
    return 0;
}

int AdminCli::lockClearPassword(const CommandLine&) {
    m_store->setLockPassword(std::nullopt);
    m_out << "the lock password is removed\n";
    return 0;
}

// Generates a secret, stores it and prints it inside the provisioning URI. The output therefore
// contains the secret itself and should be handled like a password.
int AdminCli::lockEnableTotp(const CommandLine& line) {
    const auto issuer = plainText(line.value("issuer").value_or("Tarvik Client"), "the issuer");
    const auto accountName = plainText(line.value("account").value_or("app lock"), "the account");
    const auto secret = totp::generateSecret();
    // An empty secret signals that no random numbers could be had. Stopping here leaves the stored
    // lock state as it was.
    if (secret.empty())
        throw std::runtime_error("no random numbers available");
    // Stored before it is printed: if saving fails, no URI appears, and nobody sets up an
    // authenticator with a secret the server doesn't know.
    m_store->setTotpSecret(secret);
    m_out << totp::provisioningUri(secret, issuer, accountName) << "\n";
    return 0;
}

int AdminCli::lockDisableTotp(const CommandLine&) {
    m_store->setTotpSecret(std::nullopt);
    m_out << "authenticator codes are off\n";
    return 0;
}

int AdminCli::versionShow(const CommandLine&) {
    const auto published = m_store->latestVersion();
    // Having published nothing is a normal state, so it returns 0 and names the version fixed at
    // build time that the server reports instead.
    if (!published) {
        m_out << "no version published (the server answers " << TARVIK_BACKEND_CLIENT_VERSION << ")\n";
        return 0;
    }
    m_out << "version    " << printable(published->version) << "\n"
          << "installer  " << printable(published->installerUrl) << "\n"
          << "minimum    " << printable(published->minimumVersion) << "\n"
          << "sha256     " << printable(published->checksumSha256) << "\n"
          << "published  " << published->publishedUtc << "\n";
    return 0;
}

// All checks run before publishVersion(), so a refused option leaves the published version
// untouched.
int AdminCli::versionPublish(const CommandLine& line) {
    PublishedVersion version;
    version.version = plainText(line.positionals()[0], "the version");
    // Asks for at least one digit anywhere: "1.2.0" passes, "latest" does not.
    if (version.version.find_first_of("0123456789") == std::string::npos)
        throw UsageError("a version has digits, like 1.2.0");
    version.installerUrl = plainText(required(line, "installer-url"), "the installer URL");
    if (!text::startsWithNoCase(version.installerUrl, "http://") &&
        !text::startsWithNoCase(version.installerUrl, "https://"))
        throw UsageError("the installer URL must be http or https");
    if (const auto minimum = line.value("minimum"))
        version.minimumVersion = plainText(*minimum, "the minimum version");
    if (const auto checksum = line.value("sha256")) {
        // Lowercased first, so a checksum in capitals is accepted and stored in one form. SHA-256
        // has 32 bytes, hence 64 hexadecimal digits.
        version.checksumSha256 = text::lowerAscii(*checksum);
        if (version.checksumSha256.size() != 64 ||
            version.checksumSha256.find_first_not_of("0123456789abcdef") != std::string::npos)
            throw UsageError("--sha256 takes 64 hexadecimal digits");
    }
    m_store->publishVersion(version);
    m_out << "published " << printable(version.version) << "\n";
    return 0;
}

} // namespace backend
