/*
 * Creates the media player and its audio output on the first accepted play() and forwards later
 * calls to them. Until then pause() and stop() do nothing and source() is empty. One player serves
 * every address, so a new note replaces the one before.
 */
#include "desktop/QtVoicePlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

QtVoicePlayer::QtVoicePlayer(QObject* parent)
    : VoicePlayer(parent) {}

QtVoicePlayer::~QtVoicePlayer() {
    if (m_player) {
        m_player->stop();
    }
}

void QtVoicePlayer::ensurePlayer() {
    if (m_player) {
        return;
    }
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, &VoicePlayer::stateChanged);
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // A duration of 0 means not known yet, so it is not passed on.
        if (duration > 0) {
            emit durationKnown(m_player->source(), duration);
        }
    });
    // A note that cannot be played ends like one played to its end.
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this] { m_player->stop(); });
}

void QtVoicePlayer::play(const QUrl& address) {
    // The address comes from the server: nothing but the web is opened.
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return;
    }
    ensurePlayer();
    // The same address keeps its source, so a paused note goes on from where it was.
    if (m_player->source() != address) {
        m_player->stop();
        m_player->setSource(address);
        // Stopping an idle player changes no playback state, so the new source is announced here.
        emit stateChanged();
    }
    m_player->play();
}

void QtVoicePlayer::pause() {
    if (m_player) {
        m_player->pause();
    }
}

void QtVoicePlayer::stop() {
    if (m_player) {
        m_player->stop();
    }
}

QUrl QtVoicePlayer::source() const {
    return m_player ? m_player->source() : QUrl();
}

bool QtVoicePlayer::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}
