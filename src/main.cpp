#include "app/SwitcherApp.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik Client"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::clientVersion));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    SwitcherApp root;
    const QSize preferred(1200, 780);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    root.resize(preferred.boundedTo(available.size()).expandedTo(QSize(980, 640)));
    SwitcherApp::prepareWindow(root.windowControl());
    return QApplication::exec();
}
