// Starts either the client's root window or a bare frameless window, and prints, at the first
// paint of what the user sees first, the monotonic clock and the resident memory.
#include "app/SwitcherApp.h"
#include "ProcStatus.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

long long monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Report once this paint has been delivered.
            QTimer::singleShot(0, this, [] {
                std::printf("%lld %ld\n", monotonicMicros(), residentKiB());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[]) {
    const bool bare = argc > 1 && qstrcmp(argv[1], "bare") == 0;
    QApplication app(argc, argv);
    FirstPaint probe;
    std::unique_ptr<QWidget> window;
    if (bare) {
        window = std::make_unique<QWidget>();
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->setMinimumSize(980, 640);
        window->setWindowTitle(QStringLiteral("Tarvik Client"));
        window->installEventFilter(&probe);
        window->resize(1200, 780);
        window->show();
    } else {
        SwitcherApp::Options options;
        options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api"); // nothing listens: boot screen stays
        options.fallbackWorkspaceRoot = QStringLiteral("/nonexistent");
        auto root = std::make_unique<SwitcherApp>(options);
        root->resize(1200, 780);
        QWidget* bootScreen = root->findChild<QWidget*>(QStringLiteral("bootScreen"));
        (bootScreen ? bootScreen : root.get())->installEventFilter(&probe);
        SwitcherApp::prepareWindow(root->windowControl());
        window = std::move(root);
    }
    return QApplication::exec();
}
