#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// How a recording ended.
struct VoiceRecording {
    // The finished file, when it holds a whole recording.
    std::optional<QString> path;
    // Why the recording ended early or badly (the device failed, the microphone went, the disk is
    // full, the recorder did not answer); empty when it ended as asked.
    QString problem;
};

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
    // Ends the recording, or finds it ended by itself, and answers how; the device goes on every
    // way out. Never fails. The file is never deleted.
    virtual QCoro::Task<VoiceRecording> stop() = 0;
    // Ends any recording without waiting and lets the device go.
    virtual void release() = 0;
    // Called when a recording ends by itself, before stop(); stop() then says how.
    virtual void setOnEnded(std::function<void()> onEnded) = 0;
};
