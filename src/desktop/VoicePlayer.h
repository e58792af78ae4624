#pragma once

#include <QObject>
#include <QUrl>

// Plays voice notes from their media addresses, one at a time: playing another note stops the
// one that played. Tests replace it.
class VoicePlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Plays the note at address: from where it was paused when it is the current note, else from
    // its start.
    virtual void play(const QUrl& address) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // The current note; empty when none.
    virtual QUrl source() const = 0;
    virtual bool isPlaying() const = 0;

signals:
    // The current note or whether it plays changed.
    void stateChanged();
    // How long the note at address lasts, once the player knows.
    void durationKnown(const QUrl& address, qint64 milliseconds);
};
