#pragma once

#include "desktop/VoicePlayer.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

// Streams voice notes with QMediaPlayer to the default audio output. Only web addresses play.
class QtVoicePlayer : public VoicePlayer {
    Q_OBJECT

public:
    explicit QtVoicePlayer(QObject* parent = nullptr);
    ~QtVoicePlayer() override;

    void play(const QUrl& address) override;
    void pause() override;
    void stop() override;
    QUrl source() const override;
    bool isPlaying() const override;

private:
    void ensurePlayer();

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};
