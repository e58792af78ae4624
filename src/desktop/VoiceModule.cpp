#include "desktop/VoiceModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {
using MakeRecorder = VoiceRecorder* (*)();
using MakePlayback = VoicePlayback* (*)();
} // namespace

QString VoiceModule::besideProgram() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("tarvik-voice.dll");
#else
    const QString name = QStringLiteral("tarvik-voice.so");
#endif
    // By its whole path, so that no library of that name elsewhere on a search path is taken.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

VoiceModule::VoiceModule(QString path)
    : m_path(std::move(path)) {}

QFunctionPointer VoiceModule::entry(const char* name) {
    QLibrary library(m_path);
    if (!library.load()) {
        m_error = library.errorString();
        return nullptr;
    }
    // Never unloaded: objects made by it may live as long as the program.
    const QFunctionPointer found = library.resolve(name);
    if (!found) {
        m_error = library.errorString();
    }
    return found;
}

std::unique_ptr<VoiceRecorder> VoiceModule::makeRecorder() {
    const auto make = reinterpret_cast<MakeRecorder>(entry("tarvikCreateVoiceRecorder"));
    return make ? std::unique_ptr<VoiceRecorder>(make()) : nullptr;
}

std::unique_ptr<VoicePlayback> VoiceModule::makePlayback() {
    const auto make = reinterpret_cast<MakePlayback>(entry("tarvikCreateVoicePlayback"));
    return make ? std::unique_ptr<VoicePlayback>(make()) : nullptr;
}
