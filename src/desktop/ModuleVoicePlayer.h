#pragma once

#include "desktop/VoiceModule.h"
#include "desktop/VoicePlayer.h"

#include <memory>

// Plays voice notes through the voice module, loaded at the first note. Only web addresses play;
// where the module cannot be loaded, nothing plays.
class ModuleVoicePlayer : public VoicePlayer {
    Q_OBJECT

public:
    explicit ModuleVoicePlayer(QString modulePath = VoiceModule::besideProgram(), QObject* parent = nullptr);
    ~ModuleVoicePlayer() override;

    void play(const QUrl& address) override;
    void pause() override;
    void stop() override;
    QUrl source() const override;
    bool isPlaying() const override;

private:
    VoicePlayback* playback();

    QString m_modulePath;
    std::unique_ptr<VoicePlayback> m_playback;
    bool m_unavailable = false;
};
