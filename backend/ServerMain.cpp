/*
 * Runs the server from its command line: parses and checks the options, opens the data directory,
 * store and media, then binds the address and serves. Exit code 2 means a bad command line, 1 a
 * failure while starting or serving, and 0 a normal end or the help text. Options are checked
 * before any data is opened, so a mistyped command leaves the disk alone.
 */
#include "backend/ServerMain.h"

#include "backend/ApiServer.h"
#include "backend/CommandLine.h"
#include "backend/DataDirectory.h"
#include "backend/MediaStore.h"
#include "backend/PasswordHash.h"
#include "backend/Store.h"
#include "backend/Text.h"
#include "backend/UnlockThrottle.h"

#include <ostream>

namespace backend {

namespace {

// The flag is true for the options that the help text shows with a value.
const std::vector<CommandLine::Option> options = {
    {"listen", true},  {"port", true},  {"data-dir", true},        {"allow-remote", false},
    {"threads", true}, {"help", false}, {"unlock-delay-ms", true},
};

bool isIpv4Loopback(const std::string& host) {
    // 127.0.0.0/8 in dotted-quad form.
    int parts = 0;
    std::size_t pos = 0;
    while (pos <= host.size()) {
        const auto dot = std::min(host.find('.', pos), host.size());
        const auto number = text::parseInteger(host.substr(pos, dot - pos));
        // The test dot == pos catches an empty part, as in "127..0.1", after a trailing dot, or in
        // an empty host.
        if (!number || *number < 0 || *number > 255 || dot == pos)
            return false;
        if (parts == 0 && *number != 127)
            return false;
        ++parts;
        // After the last part dot equals the size, so pos moves one past it and the loop ends.
        pos = dot + 1;
    }
    return parts == 4;
}

} // namespace

ServerMain::ServerMain(std::ostream& out, std::ostream& err)
    : m_out(out)
    , m_err(err) {}

// Compares text and resolves no names: any host name other than "localhost" counts as remote and
// needs --allow-remote.
bool ServerMain::isLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || isIpv4Loopback(host);
}

void ServerMain::printHelp() const {
    m_out << "Usage: backend.exe [options]\n"
             "       backend.exe admin <command> ...   (see backend.exe admin --help)\n"
             "\n"
             "The reference server of Tarvik Client. Serves the client API under /api.\n"
             "\n"
             "Options:\n"
             "  --listen ADDR          address to listen on (default 127.0.0.1)\n"
             "  --port N               port (default "
          << TARVIK_BACKEND_DEFAULT_PORT
          << "; 0 picks a free one)\n"
             "  --allow-remote         permit an address other than loopback\n"
             "  --data-dir DIR         database and media (default $TARVIK_SWITCHER_BASE/data,\n"
             "                         else ./data)\n"
             "  --threads N            threads that run requests (default 32)\n"
             "  --unlock-delay-ms N    first delay after repeated wrong unlock attempts (default 1000)\n"
             "\n"
             "The first line on standard output is \"listening on ADDR:PORT\".\n";
}

int ServerMain::run(const std::vector<std::string>& arguments) {
    std::optional<CommandLine> line;
    try {
        line.emplace(arguments, options);
        // Help comes before the check for stray arguments, so it is printed even when some are
        // present.
        if (line->has("help")) {
            printHelp();
            return 0;
        }
        if (!line->positionals().empty())
            throw UsageError("unexpected argument " + line->positionals().front());
    } catch (const UsageError& error) {
        m_err << "backend.exe: " << error.what() << "\nTry backend.exe --help\n";
        return 2;
    }

    const auto host = line->value("listen").value_or("127.0.0.1");
    if (!isLoopback(host) && !line->has("allow-remote")) {
        m_err << "backend.exe: refusing to listen on " << host << " without --allow-remote\n";
        return 2;
    }
    long long port = TARVIK_BACKEND_DEFAULT_PORT;
    long long threads = 32;
    long long unlockDelay = 1000;
    try {
        port = line->integer("port").value_or(port);
        threads = line->integer("threads").value_or(threads);
        unlockDelay = line->integer("unlock-delay-ms").value_or(unlockDelay);
    } catch (const UsageError& error) {
        m_err << "backend.exe: " << error.what() << "\n";
        return 2;
    }
    // The values are still long long here, so a port such as 70000 is caught before the cast to
    // int below could matter.
    if (port < 0 || port > 65535 || threads < 1 || threads > 1024 || unlockDelay < 0) {
        m_err << "backend.exe: --port, --threads or --unlock-delay-ms is out of range\n";
        return 2;
    }

    try {
        // The server is declared last and so destroyed first, before the store, media, password
        // and throttle objects it was given.
        const DataDirectory data(DataDirectory::resolve(line->value("data-dir")));
        Store store(data.databaseFile());
        MediaStore media(data.mediaDirectory());
        PasswordHash passwords;
        UnlockThrottle::Policy policy;
        policy.firstDelay = std::chrono::milliseconds(unlockDelay);
        UnlockThrottle throttle(policy);
        ApiServer::Options serverOptions;
        serverOptions.http.workerThreads = static_cast<std::size_t>(threads);
        ApiServer server(store, media, passwords, throttle, serverOptions);

        // With port 0 the system picks a free port, so the result, not the option, is what gets
        // printed. A negative result means that binding failed.
        const int bound = server.bind(host, static_cast<int>(port));
        if (bound < 0) {
            m_err << "backend.exe: cannot listen on " << host << ":" << port << "\n";
            return 1;
        }
        // An IPv6 address is put in brackets, as in "[::1]:8080", to set its colons apart from the
        // one before the port.
        const bool ipv6 = host.find(':') != std::string::npos;
        // std::endl flushes, so a program that reads this line through a pipe gets it before
        // listen starts serving.
        m_out << "listening on " << (ipv6 ? "[" + host + "]" : host) << ":" << bound << std::endl;
        return server.listen() ? 0 : 1;
    } catch (const std::exception& error) {
        m_err << "backend.exe: " << error.what() << "\n";
        return 1;
    }
}

} // namespace backend
