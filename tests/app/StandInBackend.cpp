// A stand-in for backend.exe in the launcher's tests: a real program on every system, where a
// script would not be one on Windows. With TARVIK_STAND_IN_REPORT set it writes there, at once
// and whole, what it was started with; then it exits.
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString report = qEnvironmentVariable("TARVIK_STAND_IN_REPORT");
    if (report.isEmpty()) {
        return 0;
    }
    const auto line = [](const char* key, const QString& value) {
        return QByteArray(key) + '=' + value.toUtf8() + '\n';
    };
    QSaveFile file(report);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    file.write(line("self", QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    file.write(line("base", qEnvironmentVariable("TARVIK_SWITCHER_BASE")));
    file.write(line("args", QString::number(QCoreApplication::arguments().size() - 1)));
    file.write(line("pwd", QDir::toNativeSeparators(QDir::currentPath())));
    file.write(line("other", qEnvironmentVariable("TARVIK_OTHER")));
    return file.commit() ? 0 : 1;
}
