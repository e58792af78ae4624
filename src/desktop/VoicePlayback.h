#pragma once

#include <QUrl>

#include <functional>

// What plays the notes, as the voice module gives it: Qt Multimedia behind a plain interface, so
// that no Qt type of the program has to cross into the module.
class VoicePlayback {
public:
    virtual ~VoicePlayback() = default;

    // From where it was paused when address is the current note, else from its start.
    virtual void play(const QUrl& address) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual QUrl source() const = 0;
    virtual bool isPlaying() const = 0;
    // The current note or whether it plays changed.
    virtual void setOnStateChanged(std::function<void()> onChanged) = 0;
    // How long the note at an address lasts, once known.
    virtual void setOnDurationKnown(std::function<void(const QUrl&, qint64)> onKnown) = 0;
};
