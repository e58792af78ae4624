#include "desktop/ModuleVoicePlayer.h"
#include "desktop/ModuleVoiceRecorder.h"
#include "desktop/VoiceModule.h"

#include "support/TaskOutcome.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(VoiceModule, IsLookedForBesideTheProgram) {
    const QFileInfo module(VoiceModule::besideProgram());
    EXPECT_TRUE(module.isAbsolute());
    EXPECT_EQ(module.absolutePath(), QCoreApplication::applicationDirPath());
    EXPECT_TRUE(module.fileName().startsWith(QStringLiteral("tarvik-voice.")));
}

TEST(VoiceModule, TheBuiltModuleRecordsAndPlays) {
    VoiceModule module(QStringLiteral(TARVIK_VOICE_MODULE));
    const std::unique_ptr<VoiceRecorder> recorder = module.makeRecorder();
    EXPECT_NE(recorder, nullptr) << module.errorString().toStdString();
    const std::unique_ptr<VoicePlayback> playback = module.makePlayback();
    ASSERT_NE(playback, nullptr) << module.errorString().toStdString();
    // Nothing of the media backend is made before the first note.
    EXPECT_FALSE(playback->isPlaying());
    EXPECT_TRUE(playback->source().isEmpty());
}

TEST(VoiceModule, WithoutItNothingRecordsOrPlaysAndAStartSaysWhy) {
    TempTree tree;
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", tree.path(QStringLiteral("tarvik-voice.so"))},
        {"not a library", tree.write(QStringLiteral("tarvik-voice.dll"), "MZ but nothing more")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleVoiceRecorder recorder(c.path);
        int ended = 0;
        recorder.setOnEnded([&ended] { ++ended; });
        const auto allowed = outcomeOf(recorder.requestPermission());
        ASSERT_EQ(allowed.index(), 0u);
        EXPECT_FALSE(std::get<0>(allowed)) << "no recording may start";
        const auto started = outcomeOf(recorder.start(tree.path(QStringLiteral("note.m4a"))));
        ASSERT_EQ(started.index(), 1u) << "a start fails";
        EXPECT_TRUE(std::get<1>(started).contains(QStringLiteral("Voice notes cannot be recorded: ")))
            << std::get<1>(started).toStdString();
        const auto stopped = outcomeOf(recorder.stop());
        ASSERT_EQ(stopped.index(), 0u);
        EXPECT_FALSE(std::get<0>(stopped).path.has_value());
        EXPECT_TRUE(std::get<0>(stopped).problem.isEmpty());
        recorder.release();
        EXPECT_EQ(ended, 0);

        ModuleVoicePlayer player(c.path);
        QSignalSpy changes(&player, &VoicePlayer::stateChanged);
        player.play(QUrl(QStringLiteral("http://127.0.0.1:1/api/media/note.m4a")));
        player.pause();
        player.stop();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_TRUE(player.source().isEmpty());
        EXPECT_EQ(changes.count(), 0);
    }
}
