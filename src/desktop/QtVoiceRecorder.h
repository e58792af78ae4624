#pragma once

#include "desktop/VoiceRecorder.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

// Records through Qt Multimedia's QMediaRecorder from the default audio input. The capture
// objects are made at each start and dropped when the recording stops or fails to start, so
// that the microphone is held only while it records.
class QtVoiceRecorder : public QObject, public VoiceRecorder {
    Q_OBJECT

public:
    static constexpr int kBitRate = 128000;
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    // How long a start or a stop may take before it counts as failed.
    static constexpr std::chrono::milliseconds kSettleTimeout{10000};

    explicit QtVoiceRecorder(std::chrono::milliseconds settleTimeout = kSettleTimeout,
                             QObject* parent = nullptr);
    ~QtVoiceRecorder() override;

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<void> start(QString path) override;
    QCoro::Task<VoiceRecording> stop() override;
    void release() override;
    void setOnEnded(std::function<void()> onEnded) override { m_onEnded = std::move(onEnded); }

    // Whether a file is a whole MPEG-4 recording: its boxes fill the file exactly, with the file
    // type first and the movie box (written last, at the end of a recording) among them. A
    // recording cut short by a failing device or a full disk has no movie box and plays nowhere.
    static bool holdsRecording(const QString& path);

signals:
    // The recorder's state changed or it reported an error.
    void changed();
    void permissionAnswered();

private:
    void ensureSession();
    void dropSession();
    // Waits for the next change; fails once the settle timeout passes without one.
    QCoro::Task<void> nextChange();
    void throwIfFailed() const;
    // A recording that was running ended without stop().
    void checkEnded();

    std::chrono::milliseconds m_settleTimeout;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    // The path the page asked for: the finished file carries it, whatever Qt named it.
    QString m_path;
    // A recording was started and stop() has not been asked for yet.
    bool m_running = false;
    std::function<void()> m_onEnded;
    bool m_permissionAnswered = false;
    bool m_permissionGranted = false;
};
