#include "desktop/ModuleVoicePlayer.h"

ModuleVoicePlayer::ModuleVoicePlayer(QString modulePath, QObject* parent)
    : VoicePlayer(parent)
    , m_modulePath(std::move(modulePath)) {}

ModuleVoicePlayer::~ModuleVoicePlayer() {
    if (m_playback) {
        m_playback->setOnStateChanged({});
        m_playback->setOnDurationKnown({});
    }
}

VoicePlayback* ModuleVoicePlayer::playback() {
    if (!m_playback && !m_unavailable) {
        VoiceModule module(m_modulePath);
        m_playback = module.makePlayback();
        m_unavailable = !m_playback;
        if (m_playback) {
            m_playback->setOnStateChanged([this] { emit stateChanged(); });
            m_playback->setOnDurationKnown(
                [this](const QUrl& address, qint64 milliseconds) { emit durationKnown(address, milliseconds); });
        }
    }
    return m_playback.get();
}

void ModuleVoicePlayer::play(const QUrl& address) {
    // The address comes from the server: nothing but the web is opened.
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return;
    }
    if (VoicePlayback* player = playback()) {
        player->play(address);
    }
}

void ModuleVoicePlayer::pause() {
    if (m_playback) {
        m_playback->pause();
    }
}

void ModuleVoicePlayer::stop() {
    if (m_playback) {
        m_playback->stop();
    }
}

QUrl ModuleVoicePlayer::source() const {
    return m_playback ? m_playback->source() : QUrl();
}

bool ModuleVoicePlayer::isPlaying() const {
    return m_playback && m_playback->isPlaying();
}
