// Side by side: process start to first paint, and resident memory at that moment, for the
// client's boot screen and for a bare frameless Qt window. Runs each alternately and prints
// medians.
//   startup_bench [runs]      (needs a display: run under xvfb-run when there is none)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct Sample {
    double paintMs = 0;
    long rssKiB = 0;
};

bool runProbe(const std::string& probe, const char* mode, Sample& out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* args[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(mode), nullptr};
    pid_t pid = 0;
    const long long start = monotonicMicros();
    const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return false;
    }
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long paintedAt = 0;
    long rss = 0;
    if (std::sscanf(text.c_str(), "%lld %ld", &paintedAt, &rss) != 2) {
        return false;
    }
    out.paintMs = static_cast<double>(paintedAt - start) / 1000.0;
    out.rssKiB = rss;
    return true;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::string probe = argv[0];
    probe = probe.substr(0, probe.find_last_of('/') + 1) + "startup_probe";

    std::vector<double> clientPaint, barePaint;
    std::vector<long> clientRss, bareRss;
    Sample warm;
    runProbe(probe, "bare", warm); // page cache and font cache warm-up
    runProbe(probe, "client", warm);
    for (int i = 0; i < runs; ++i) {
        Sample c, b;
        if (!runProbe(probe, "client", c) || !runProbe(probe, "bare", b)) {
            std::fprintf(stderr, "probe failed (is there a display?)\n");
            return 1;
        }
        clientPaint.push_back(c.paintMs);
        clientRss.push_back(c.rssKiB);
        barePaint.push_back(b.paintMs);
        bareRss.push_back(b.rssKiB);
    }
    const double cp = median(clientPaint), bp = median(barePaint);
    const long cr = median(clientRss), br = median(bareRss);
    std::printf("%-28s %14s %14s\n", "median of runs", "first paint", "resident");
    std::printf("%-28s %11.1f ms %11.1f MB\n", "bare frameless window", bp, br / 1024.0);
    std::printf("%-28s %11.1f ms %11.1f MB\n", "client boot screen", cp, cr / 1024.0);
    std::printf("%-28s %13.2fx %13.2fx   (targets: 1.20x, 1.30x)\n", "client / bare", cp / bp,
                static_cast<double>(cr) / static_cast<double>(br));
    std::printf("runs: %d each, alternating\n", runs);
    return 0;
}
