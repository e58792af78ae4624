#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The microphone as the chat page uses it: one per page, created with it and released with it.
// A voice note is AAC-LC at 128000 bit/s, 44100 Hz, 2 channels, in an MPEG-4 audio file.
class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;

    // Asks the user or the system for microphone access when it is not yet granted; true when
    // recording may start.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Returns once sound is being recorded to path; fails when it cannot start.
    virtual QCoro::Task<void> start(QString path) = 0;
    // Ends the recording and answers the finished file's path, or none when nothing was recorded;
    // fails when the recording cannot be stopped. The file is never deleted.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends any recording without waiting and lets the device go.
    virtual void release() = 0;
};
