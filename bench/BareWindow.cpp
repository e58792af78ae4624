// The yardstick for the client's start: a frameless Qt window of the client's size and title,
// nothing else, linked against Qt Widgets alone.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setMinimumSize(980, 640);
    window.setWindowTitle(QStringLiteral("Tarvik Client"));
    window.resize(1200, 780);
    window.show();
    return QApplication::exec();
}
