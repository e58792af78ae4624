#pragma once

#include "desktop/VoicePlayback.h"

#include <QObject>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

// Streams voice notes with QMediaPlayer to the default audio output; the player is made at the
// first note.
class MediaVoicePlayback : public QObject, public VoicePlayback {
    Q_OBJECT

public:
    MediaVoicePlayback();
    ~MediaVoicePlayback() override;

    void play(const QUrl& address) override;
    void pause() override;
    void stop() override;
    QUrl source() const override;
    bool isPlaying() const override;
    void setOnStateChanged(std::function<void()> onChanged) override { m_onChanged = std::move(onChanged); }
    void setOnDurationKnown(std::function<void(const QUrl&, qint64)> onKnown) override {
        m_onDurationKnown = std::move(onKnown);
    }

private:
    void ensurePlayer();
    void changed();

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    std::function<void()> m_onChanged;
    std::function<void(const QUrl&, qint64)> m_onDurationKnown;
};
