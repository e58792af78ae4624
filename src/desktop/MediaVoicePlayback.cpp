#include "desktop/MediaVoicePlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>

MediaVoicePlayback::MediaVoicePlayback() = default;

MediaVoicePlayback::~MediaVoicePlayback() {
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
}

void MediaVoicePlayback::ensurePlayer() {
    if (m_player) {
        return;
    }
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, &MediaVoicePlayback::changed);
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        if (duration > 0 && m_onDurationKnown) {
            m_onDurationKnown(m_player->source(), duration);
        }
    });
    // A note that cannot be played ends like one played to its end.
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this] { m_player->stop(); });
}

void MediaVoicePlayback::changed() {
    if (m_onChanged) {
        m_onChanged();
    }
}

void MediaVoicePlayback::play(const QUrl& address) {
    ensurePlayer();
    if (m_player->source() != address) {
        m_player->stop();
        m_player->setSource(address);
        changed();
    }
    m_player->play();
}

void MediaVoicePlayback::pause() {
    if (m_player) {
        m_player->pause();
    }
}

void MediaVoicePlayback::stop() {
    if (m_player) {
        m_player->stop();
    }
}

QUrl MediaVoicePlayback::source() const {
    return m_player ? m_player->source() : QUrl();
}

bool MediaVoicePlayback::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}
