#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace backend {

// The server's command line: parses the options, opens the data and serves until killed.
class ServerMain {
public:
    ServerMain(std::ostream& out, std::ostream& err);
    int run(const std::vector<std::string>& arguments);

    static bool isLoopback(const std::string& host);

private:
    void printHelp() const;

    std::ostream& m_out;
    std::ostream& m_err;
};

} // namespace backend
