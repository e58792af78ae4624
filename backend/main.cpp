#include "backend/AdminCli.h"
#include "backend/ServerMain.h"

#include <iostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
    // Started detached, the standard streams may be closed: keep descriptors 0-2 taken, so that a
    // database or media file never becomes "standard output". Peers that hang up must not kill us.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    std::signal(SIGPIPE, SIG_IGN);
    // The data is the owner's alone.
    umask(077);
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "admin") {
        arguments.erase(arguments.begin());
        return backend::AdminCli(std::cout, std::cerr, std::cin).run(arguments);
    }
    return backend::ServerMain(std::cout, std::cerr).run(arguments);
}
