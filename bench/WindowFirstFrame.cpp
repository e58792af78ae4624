// Process start to the first painted frame of a program's window, seen from outside through the X
// server: for programs that no preloaded library can watch (a Windows build under wine).
//   window_first_frame <window title> <timeout ms> <program> [arguments...]
// Paints the root window magenta, a colour that no program here paints, starts the program in a
// process group of its own, and polls the screen until a top-level window of that title is
// viewable and five points spread over it show no magenta: what a window has not painted shows
// the root beneath it. With WINDOW_FIRST_FRAME_MARK=<dx>,<dy> it waits besides for the point that
// far from the window's centre to differ from the window's own background (at a tenth of its width
// and height in): for a frame that draws something there. Prints the milliseconds, then kills the
// group. Exit code 1 when no frame came in time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern char** environ;

namespace {

long long monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool titled(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

unsigned long pixelAt(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return ~0UL;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

struct Mark {
    bool wanted = false;
    int dx = 0, dy = 0;
};

// True once a viewable top-level window of that title shows none of the root's colour, and the
// mark, if one is asked for, shows something other than the window's background.
bool painted(Display* display, const char* title, unsigned long rootColour, const Mark& mark) {
    const Window root = DefaultRootWindow(display);
    Window parent = 0, unused = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &unused, &parent, &children, &count) == 0) {
        return false;
    }
    bool done = false;
    for (unsigned i = 0; i < count && !done; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || attributes.width < 50 || attributes.height < 50 ||
            !titled(display, children[i], title)) {
            continue;
        }
        const int w = attributes.width, h = attributes.height;
        const int points[5][2] = {{w / 2, h / 2}, {w / 10, h / 10}, {w - w / 10, h / 10},
                                  {w / 10, h - h / 10}, {w - w / 10, h - h / 10}};
        done = true;
        for (const auto& point : points) {
            if (pixelAt(display, children[i], point[0], point[1]) == rootColour) {
                done = false;
                break;
            }
        }
        if (done && mark.wanted) {
            done = pixelAt(display, children[i], w / 2 + mark.dx, h / 2 + mark.dy) !=
                   pixelAt(display, children[i], points[1][0], points[1][1]);
        }
    }
    XFree(children);
    return done;
}

// A window may go between two requests about it: that is no reason to stop.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Whether any viewable top-level window has that title.
bool shown(Display* display, const char* title) {
    Window parent = 0, unused = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &unused, &parent, &children, &count) == 0) {
        return false;
    }
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        found = XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && titled(display, children[i], title);
    }
    XFree(children);
    return found;
}

// Waits up to ten seconds for every window of that title to go.
void awaitGone(Display* display, const char* title) {
    const long long start = monotonicMicros();
    while (shown(display, title) && monotonicMicros() - start < 10000000) {
        usleep(10000);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <window title> <timeout ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    // A window of that title left by an earlier run would be taken for this one's.
    awaitGone(display, argv[1]);
    if (shown(display, argv[1])) {
        std::fprintf(stderr, "a window titled \"%s\" is already shown\n", argv[1]);
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, 0xFF00FF);
    XClearWindow(display, root);
    XSync(display, False);
    const unsigned long rootColour = pixelAt(display, root, 0, 0);
    const long long timeout = std::atoll(argv[2]) * 1000;
    Mark mark;
    if (const char* wanted = std::getenv("WINDOW_FIRST_FRAME_MARK")) {
        mark.wanted = std::sscanf(wanted, "%d,%d", &mark.dx, &mark.dy) == 2;
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const long long start = monotonicMicros();
    if (posix_spawnp(&child, argv[3], nullptr, &attributes, argv + 3, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[3]);
        return 2;
    }
    long long frame = -1;
    while (monotonicMicros() - start < timeout) {
        if (painted(display, argv[1], rootColour, mark)) {
            frame = monotonicMicros() - start;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = 0;
            break;
        }
        usleep(2000);
    }
    if (child != 0) {
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    awaitGone(display, argv[1]);
    XCloseDisplay(display);
    if (frame < 0) {
        std::fprintf(stderr, "no painted window titled \"%s\" in time\n", argv[1]);
        return 1;
    }
    std::printf("%.1f\n", frame / 1000.0);
    return 0;
}
