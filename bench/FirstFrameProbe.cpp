// Loaded into a program with LD_PRELOAD by startup_bench: at the first frame that a window hands
// to the display (the first backing-store flush), writes the monotonic clock in microseconds, the
// resident memory in KiB and the processor time spent so far in microseconds to standard output,
// and ends the process there. With FIRST_FRAME_PROBE_WIDGET=<object name> it waits instead for the
// first frame in which a widget of that name is visible. The program itself is not changed and
// knows nothing of it.
#include "ProcStatus.h"

#include <QApplication>
#include <QBackingStore>
#include <QWidget>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool awaitedWidgetShows() {
    static const char* name = std::getenv("FIRST_FRAME_PROBE_WIDGET");
    if (!name || !*name) {
        return true;
    }
    const QString wanted = QString::fromUtf8(name);
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.cbegin(), widgets.cend(), [&](const QWidget* widget) {
        return widget->objectName() == wanted && widget->isVisible();
    });
}

} // namespace

void QBackingStore::flush(const QRegion& region, QWindow* window, const QPoint& offset) {
    using Flush = void (*)(QBackingStore*, const QRegion&, QWindow*, const QPoint&);
    static const auto next =
        reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint"));
    if (next) {
        next(this, region, window, offset);
    }
    if (!awaitedWidgetShows()) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const long long cpu = (static_cast<long long>(used.ru_utime.tv_sec) + used.ru_stime.tv_sec) * 1000000 +
                          used.ru_utime.tv_usec + used.ru_stime.tv_usec;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%lld %ld %lld\n", micros, residentKiB(), cpu);
    if (length > 0 && write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0) {
        _exit(1);
    }
    _exit(0);
}
