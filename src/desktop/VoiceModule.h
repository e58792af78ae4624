#pragma once

#include "desktop/VoicePlayback.h"
#include "desktop/VoiceRecorder.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// The voice module (tarvik-voice beside the program): recording and playing through Qt
// Multimedia. Qt Multimedia and what it brings (the audio server's client, codecs) cost the
// start of the program more than any other library, so they load only when a note is first
// recorded or played. A module once loaded stays for the life of the process.
class VoiceModule {
public:
    // The module's file beside the program.
    static QString besideProgram();

    explicit VoiceModule(QString path = besideProgram());

    // Null when the module cannot be loaded; errorString() then says why.
    std::unique_ptr<VoiceRecorder> makeRecorder();
    std::unique_ptr<VoicePlayback> makePlayback();
    const QString& errorString() const { return m_error; }

private:
    // The entry point of that name, loading the module first; null on failure.
    QFunctionPointer entry(const char* name);

    QString m_path;
    QString m_error;
};
