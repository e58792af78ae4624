#pragma once

#include "api/Failure.h"
#include "desktop/FileDialog.h"
#include "desktop/VoicePlayer.h"
#include "desktop/VoiceRecorder.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// A microphone that records nothing: stop writes a few bytes at the path it was started with
// and answers that path. Each step can be made to fail, and a recording can end by itself.
class FakeRecorder : public VoiceRecorder {
public:
    QCoro::Task<bool> requestPermission() override {
        ++permissionAsks;
        co_return bool(permission);
    }
    QCoro::Task<void> start(QString path) override {
        if (failStart) {
            throw ClientException(QStringLiteral("no input device"));
        }
        starts.append(path);
        running = path;
        co_return;
    }
    QCoro::Task<VoiceRecording> stop() override {
        ++stops;
        ++releases; // the device goes on every way out
        const std::optional<QString> path = std::exchange(running, std::nullopt);
        if (failStop) {
            co_return VoiceRecording{std::nullopt, QStringLiteral("the recorder hangs")};
        }
        VoiceRecording ended{std::nullopt, std::exchange(endedBecause, QString())};
        const bool whole = std::exchange(endedWhole, true);
        if (path && answerPath && whole) {
            QFile file(*path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(content);
            }
            ended.path = path;
        }
        co_return ended;
    }
    void release() override {
        ++releases;
        running.reset();
    }
    void setOnEnded(std::function<void()> onEnded) override { this->onEnded = std::move(onEnded); }

    // The recording ends by itself, as a failing device or a full disk ends it; whole: what was
    // recorded until then is a recording.
    void endByItself(const QString& because, bool whole) {
        endedBecause = because;
        endedWhole = whole;
        if (onEnded) {
            onEnded();
        }
    }

    bool permission = true;
    bool failStart = false;
    bool failStop = false;
    bool answerPath = true;
    QByteArray content = QByteArray("fake voice note");
    int permissionAsks = 0;
    QStringList starts;
    int stops = 0;
    int releases = 0;
    std::optional<QString> running;
    std::function<void()> onEnded;
    QString endedBecause;
    bool endedWhole = true;
};

// Answers every dialog at once with the file set, or as cancelled.
class FakeFileDialog : public FileDialog {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QList<Filter> filters) override {
        ++opened;
        lastParent = parent;
        lastFilters = filters;
        // A copy: QCoro 0.8 moves from whatever co_return names.
        co_return std::optional<QString>(answer);
    }

    std::optional<QString> answer;
    int opened = 0;
    QWidget* lastParent = nullptr;
    QList<Filter> lastFilters;
};

// Plays nothing, but keeps the state a player would.
class FakePlayer : public VoicePlayer {
public:
    void play(const QUrl& address) override {
        plays.append(address);
        m_source = address;
        m_playing = true;
        emit stateChanged();
    }
    void pause() override {
        m_playing = false;
        emit stateChanged();
    }
    void stop() override {
        ++stops;
        m_playing = false;
        emit stateChanged();
    }
    QUrl source() const override { return m_source; }
    bool isPlaying() const override { return m_playing; }

    void knowDuration(const QUrl& address, qint64 milliseconds) { emit durationKnown(address, milliseconds); }

    QList<QUrl> plays;
    int stops = 0;

private:
    QUrl m_source;
    bool m_playing = false;
};
