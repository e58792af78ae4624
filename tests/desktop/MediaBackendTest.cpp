// Qt Multimedia without a backend for the platform plays and records nothing, and tells only
// through isAvailable(): voice notes would fail without a word. On Windows this is the Media
// Foundation plugin that the package ships; on Linux, GStreamer's.
#include <QMediaCaptureSession>
#include <QMediaPlayer>
#include <QMediaRecorder>

#include <gtest/gtest.h>

TEST(MediaBackend, LoadsForPlayingAndRecording) {
    QMediaPlayer player;
    EXPECT_TRUE(player.isAvailable()) << "no media backend: voice notes cannot play";
    QMediaCaptureSession session;
    QMediaRecorder recorder;
    session.setRecorder(&recorder);
    EXPECT_TRUE(recorder.isAvailable()) << "no media backend: voice notes cannot be recorded";
}
