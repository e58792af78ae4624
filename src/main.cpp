#include "api/Detached.h"
#include "app/BackendLauncher.h"
#include "app/SingleInstance.h"
#include "app/SwitcherApp.h"
#include "ui/icons/AssetImage.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStyleFactory>

#include <memory>

namespace {

// The one client of this user and workspace: a second start brings the first forward and leaves
// before it checks or starts a backend.
QCoro::Task<void> start(SingleInstance& instance, std::unique_ptr<SwitcherApp>& root) {
    const SingleInstance::Start started = co_await instance.handOverOrListen([&root] {
        if (root) {
            WindowControl& window = root->windowControl();
            if (window.isMinimized()) {
                window.restore();
            }
            window.showAndFocus();
        }
    });
    if (started == SingleInstance::Start::HandedOver) {
        // Queued: the answer can come before the event loop runs, when exit() would do nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        co_return;
    }
    root = std::make_unique<SwitcherApp>();
    // The icon is no part of the first frame: it is read once that is out.
    QObject::connect(root.get(), &SwitcherApp::firstFrameShown, root.get(), [] {
        QApplication::setWindowIcon(AssetImage::icon(QStringLiteral(":/assets/icons/tarvik-client.svg")));
    });
    // The screen the window opens on: the primary one, unless the window system has chosen.
    const QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    root->setGeometry(SwitcherApp::initialGeometry(available));
    SwitcherApp::prepareWindow(root->windowControl(), SwitcherApp::minimumSizeOn(available));
}

QString workspaceKey() {
    try {
        return BackendLauncher::findWorkspaceRoot(QString::fromUtf8(BuildConfig::fallbackWorkspaceRoot));
    } catch (const std::exception&) {
        return QString::fromUtf8(BuildConfig::fallbackWorkspaceRoot);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik Client"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::clientVersion));
    QApplication::setDesktopFileName(QStringLiteral("tarvik-client"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A style that draws with the palette, so the theme's colours reach every standard control.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    std::unique_ptr<SwitcherApp> root;
    SingleInstance instance(SingleInstance::placeFor(workspaceKey()));
    // A start from now on must not hand over to a window that is going.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &instance, &SingleInstance::stopListening);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::stopListening);
    startDetached(start(instance, root));
    const int code = QApplication::exec();
    root.reset();
    return code;
}
