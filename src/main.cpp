#include "app/SwitcherApp.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QScreen>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik Client"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::clientVersion));
    QApplication::setDesktopFileName(QStringLiteral("tarvik-client"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icons/tarvik-client.svg")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A style that draws with the palette, so the theme's colours reach every standard control.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    SwitcherApp root;
    const QSize preferred(1200, 780);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    root.resize(preferred.boundedTo(available.size()).expandedTo(QSize(980, 640)));
    SwitcherApp::prepareWindow(root.windowControl());
    return QApplication::exec();
}
