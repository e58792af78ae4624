// Side by side: process start to first paint, and resident memory at that moment, against a bare
// frameless Qt window. Runs each alternately and prints medians.
//   startup_bench [runs]        the client's root window in a probe that skips main()
//   startup_bench real [runs]   the real tarvik-client, from process start to its first frame on
//                               the display, seen through a preloaded probe (first_frame_probe),
//                               and to its first frame with the boot panel
// Both need a display: run under xvfb-run when there is none (with -s -noreset, so that the server
// does not reset between two programs).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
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
    double cpuMs = -1; // where the program says
};

struct Launch {
    std::vector<std::string> args;
    std::vector<std::string> extraEnv; // NAME=value, in front of the inherited environment
    std::string directory;             // empty: ours
};

// Starts the program with its standard output on a pipe and reads "<monotonic µs> <rss KiB>
// [<processor µs>]" from it. A program that says nothing within 20 s is killed and counts as a failure.
bool run(const Launch& launch, Sample& out) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (!launch.directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());
    }
    std::vector<char*> args;
    for (const std::string& arg : launch.args) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : launch.extraEnv) {
        env.push_back(const_cast<char*>(entry.c_str()));
    }
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name(*entry, equals ? static_cast<size_t>(equals - *entry) : std::strlen(*entry));
        const bool replaced = std::any_of(launch.extraEnv.begin(), launch.extraEnv.end(),
                                          [&](const std::string& e) { return e.starts_with(name + "="); });
        if (!replaced) {
            env.push_back(*entry);
        }
    }
    env.push_back(nullptr);

    pid_t pid = 0;
    const long long start = monotonicMicros();
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return false;
    }
    std::string text;
    char buffer[256];
    const long long deadline = start + 20'000'000;
    for (;;) {
        pollfd ready{pipeFds[0], POLLIN, 0};
        const long long left = (deadline - monotonicMicros()) / 1000;
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long paintedAt = 0;
    long rss = 0;
    long long cpu = -1000;
    if (std::sscanf(text.c_str(), "%lld %ld %lld", &paintedAt, &rss, &cpu) < 2) {
        return false;
    }
    out.paintMs = static_cast<double>(paintedAt - start) / 1000.0;
    out.rssKiB = rss;
    out.cpuMs = static_cast<double>(cpu) / 1000.0;
    return true;
}

// An X server that resets when its last client leaves refuses connections for a moment.
bool runAgainOnFailure(const Launch& launch, Sample& out) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (run(launch, out)) {
            return true;
        }
        usleep(200'000);
    }
    return false;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Absolute: the client runs in a folder of its own.
std::string besideUs(const char* name) {
    std::error_code error;
    return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name).string();
}

// A private folder for one purpose, removed with what it holds when the bench ends.
struct TempFolder {
    explicit TempFolder(const char* label) {
        std::string pattern = (std::filesystem::temp_directory_path() / label).string() + "-XXXXXX";
        if (mkdtemp(pattern.data())) {
            path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

int main(int argc, char** argv) {
    const bool real = argc > 1 && std::strcmp(argv[1], "real") == 0;
    const int runsArg = real ? 2 : 1;
    const int runs = argc > runsArg ? std::max(1, std::atoi(argv[runsArg])) : 15;

    Launch client, bare, clientText;
    TempFolder workDir("tarvik-startup-work"), runtimeDir("tarvik-startup-runtime");
    const char* clientLabel = "client boot screen";
    if (real) {
        // The client as shipped, started where it finds no workspace (its boot screen stays),
        // with a runtime folder of its own so that a client the user runs is not asked instead;
        // the bare window gets the same environment.
        const std::string preload = "LD_PRELOAD=" + besideUs("libfirst_frame_probe.so");
        client.args = {TARVIK_CLIENT_BINARY};
        client.extraEnv = {preload, "XDG_RUNTIME_DIR=" + runtimeDir.path};
        client.directory = workDir.path;
        bare.args = {besideUs("bare_window")};
        bare.extraEnv = client.extraEnv;
        clientText = client;
        clientText.extraEnv.push_back("FIRST_FRAME_PROBE_WIDGET=bootStatusLabel");
        clientLabel = "tarvik-client";
        if (workDir.path.empty() || runtimeDir.path.empty()) {
            std::fprintf(stderr, "no temporary folder\n");
            return 1;
        }
    } else {
        const std::string probe = besideUs("startup_probe");
        client.args = {probe, "client"};
        bare.args = {probe, "bare"};
    }

    std::vector<double> clientPaint, barePaint, clientCpu, bareCpu, textPaint;
    std::vector<long> clientRss, bareRss;
    Sample warm;
    run(bare, warm); // page cache and font cache warm-up
    run(client, warm);
    for (int i = 0; i < runs; ++i) {
        Sample c, b, t;
        if (!runAgainOnFailure(client, c) || !runAgainOnFailure(bare, b) ||
            (real && !runAgainOnFailure(clientText, t))) {
            std::fprintf(stderr, "no first frame reported (is there a display?)\n");
            return 1;
        }
        textPaint.push_back(t.paintMs);
        clientPaint.push_back(c.paintMs);
        clientRss.push_back(c.rssKiB);
        barePaint.push_back(b.paintMs);
        bareRss.push_back(b.rssKiB);
        clientCpu.push_back(c.cpuMs);
        bareCpu.push_back(b.cpuMs);
    }
    const double cp = median(clientPaint), bp = median(barePaint);
    const long cr = median(clientRss), br = median(bareRss);
    std::printf("%-28s %14s %14s\n", "median of runs", real ? "first frame" : "first paint", "resident");
    std::printf("%-28s %11.1f ms %11.1f MB\n", "bare frameless window", bp, br / 1024.0);
    std::printf("%-28s %11.1f ms %11.1f MB\n", clientLabel, cp, cr / 1024.0);
    // The shipped program loads and sets up more than the probe; its target is on time alone.
    std::printf("%-28s %13.2fx %13.2fx   (targets: %s)\n", "client / bare", cp / bp,
                static_cast<double>(cr) / static_cast<double>(br), real ? "1.30x, none" : "1.20x, 1.30x");
    if (real) {
        // Steadier than the clock on a busy machine: the work done before the first frame.
        const double cc = median(clientCpu), bc = median(bareCpu);
        std::printf("%-28s %11.1f ms %11.1f ms   (client / bare %.2fx)\n", "processor time, bare/client", bc,
                    cc, cc / bc);
        // The window shows its background first; the boot panel and its text wait for the fonts.
        const double tp = median(textPaint);
        std::printf("%-28s %11.1f ms %14s   (client / bare %.2fx, no target)\n",
                    "first frame with boot panel", tp, "", tp / bp);
    }
    std::printf("runs: %d each, alternating\n", runs);
    return 0;
}
