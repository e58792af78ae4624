// A real recording through Qt Multimedia from the default audio input. The CI starts a virtual
// microphone: PulseAudio with a pipe source as the default input, which this test feeds a tone in
// real time. Where no audio server runs, the test starts one like it, and skips only when none
// can be started.
#include "desktop/QtVoiceRecorder.h"

#include "api/ApiClient.h"
#include "desktop/PrivateFolder.h"
#include "screens/chat/ChatFakes.h"
#include "screens/chat/ChatPage.h"
#include "screens/chat/IconButton.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "support/Await.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"
#include "support/TempTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Runs a program to its end; its exit code, or -1 when it could not run.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        return -1;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return process.exitCode();
}

// The pipe the virtual microphone reads, as .ci/run makes it.
QString microphonePipe() {
    return qEnvironmentVariable("XDG_RUNTIME_DIR", QStringLiteral("/tmp")) +
           QStringLiteral("/tarvik-virtual-mic");
}

QString pipeSourceArguments() {
    return QStringLiteral("source_name=tarvik_mic file=%1 format=s16le rate=44100 channels=2").arg(microphonePipe());
}

// The names of the server's sources that record something (not the monitor of an output).
QStringList inputSources() {
    QByteArray output;
    if (run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")},
            &output) != 0) {
        return {};
    }
    QStringList names;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1 && !fields[1].endsWith(".monitor")) {
            names << QString::fromUtf8(fields[1]);
        }
    }
    return names;
}

// A virtual microphone added to an audio server that runs without any input (a desktop session
// on a machine without a microphone, a CI runner's own server), and taken away again with the
// previous default input restored.
class BorrowedMicrophone {
public:
    BorrowedMicrophone() {
        QByteArray output;
        if (run(QStringLiteral("pactl"), {QStringLiteral("get-default-source")}, &output) == 0) {
            m_previousDefault = QString::fromUtf8(output).trimmed();
        }
        if (run(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"), pipeSourceArguments()},
                &output) == 0) {
            m_module = QString::fromUtf8(output).trimmed();
            run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("tarvik_mic")});
        }
    }
    ~BorrowedMicrophone() {
        if (m_module.isEmpty()) {
            return;
        }
        run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
        if (!m_previousDefault.isEmpty()) {
            run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), m_previousDefault});
        }
    }
    BorrowedMicrophone(const BorrowedMicrophone&) = delete;
    BorrowedMicrophone& operator=(const BorrowedMicrophone&) = delete;

private:
    QString m_module;
    QString m_previousDefault;
};

// Makes sure an audio server runs; the reason when none can be had. Called before anything of
// Qt Multimedia, which connects to the server once.
std::optional<QString> ensureAudioServer() {
    if (run(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0) {
        return std::nullopt;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        return QStringLiteral("no audio server runs and pulseaudio is not installed");
    }
    // It ends by itself a little after its last client.
    const int started =
        run(QStringLiteral("pulseaudio"),
            {QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=10"), QStringLiteral("-n"),
             QStringLiteral("--load=module-native-protocol-unix"),
             QStringLiteral("--load=module-pipe-source %1").arg(pipeSourceArguments())});
    if (started != 0 ||
        !QTest::qWaitFor([] { return run(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0; }, 5000)) {
        return QStringLiteral("no audio server runs and pulseaudio could not start one");
    }
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("tarvik_mic")});
    return std::nullopt;
}

QString defaultSource() {
    QByteArray output;
    if (run(QStringLiteral("pactl"), {QStringLiteral("get-default-source")}, &output) != 0) {
        return {};
    }
    return QString::fromUtf8(output).trimmed();
}

// How many recording streams this process has open on the audio server.
int recordingStreams() {
    QByteArray output;
    if (run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")}, &output) !=
        0) {
        return -1;
    }
    const QByteArray ours =
        "application.process.id = \"" + QByteArray::number(QCoreApplication::applicationPid()) + '"';
    return int(output.count(ours));
}

// Throws away what earlier writers left in the virtual microphone's pipe, so that it gives no
// sound until a tone is fed again.
void drainPipe(const QString& pipe) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
#else
    Q_UNUSED(pipe);
#endif
}

// Writes a 440 Hz tone into the virtual microphone's pipe, as fast as it plays, while it lives.
// Does nothing where there is no such pipe (a real microphone records instead).
class ToneFeeder {
public:
    static constexpr int kRate = 44100;

    explicit ToneFeeder(const QString& pipe) {
#ifdef Q_OS_UNIX
        m_fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
#else
        Q_UNUSED(pipe);
#endif
        if (m_fd >= 0) {
            m_clock.start();
            QObject::connect(&m_timer, &QTimer::timeout, [this] { feed(); });
            m_timer.start(10);
            feed();
        }
    }
    ~ToneFeeder() {
#ifdef Q_OS_UNIX
        if (m_fd >= 0) {
            ::close(m_fd);
        }
#endif
    }
    ToneFeeder(const ToneFeeder&) = delete;
    ToneFeeder& operator=(const ToneFeeder&) = delete;

private:
    void feed() {
#ifdef Q_OS_UNIX
        // A tenth of a second ahead of the clock, in slices of 10 ms, two channels of 16 bits.
        const qint64 due = (m_clock.elapsed() + 100) * kRate / 1000;
        while (m_frames < due) {
            QByteArray slice(kRate / 100 * 4, Qt::Uninitialized);
            auto* samples = reinterpret_cast<qint16*>(slice.data());
            for (int i = 0; i < kRate / 100; ++i) {
                const auto value =
                    static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * double(m_frames + i) / kRate));
                samples[2 * i] = value;
                samples[2 * i + 1] = value;
            }
            if (::write(m_fd, slice.constData(), size_t(slice.size())) != slice.size()) {
                return; // the pipe is full: the rest goes at the next tick
            }
            m_frames += kRate / 100;
        }
#endif
    }

    int m_fd = -1;
    qint64 m_frames = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

struct AudioFormat {
    QString codec;
    QString profile;
    int sampleRate = 0;
    int channels = 0;
    double seconds = -1; // unknown without ffprobe
};

// What ffprobe says of the first audio stream.
std::optional<AudioFormat> probe(const QString& path) {
    QByteArray output;
    if (run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("a:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_name,profile,sample_rate,channels:format=duration"),
             QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path},
            &output) != 0) {
        return std::nullopt;
    }
    std::map<QString, QString> values;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) {
            values[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        }
    }
    return AudioFormat{values["codec_name"], values["profile"], values["sample_rate"].toInt(),
                       values["channels"].toInt(), values["duration"].toDouble()};
}

// Without ffprobe: the MPEG-4 file's own decoder configuration (the "esds" box): object type 2
// is AAC LC, frequency index 4 is 44100 Hz, then the channel configuration.
std::optional<AudioFormat> readDecoderConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    qsizetype at = bytes.indexOf("esds");
    if (at < 0) {
        return std::nullopt;
    }
    at += 4 + 4; // the box type, then version and flags
    const auto descriptor = [&](unsigned char tag) {
        if (at >= bytes.size() || static_cast<unsigned char>(bytes[at]) != tag) {
            return false;
        }
        ++at;
        while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0x80)) {
            ++at; // a length written in more than one byte
        }
        ++at;
        return true;
    };
    if (!descriptor(0x03)) {
        return std::nullopt;
    }
    at += 3; // elementary stream id and flags
    if (!descriptor(0x04)) {
        return std::nullopt;
    }
    const bool mpeg4Audio = static_cast<unsigned char>(bytes.at(at)) == 0x40;
    at += 13;
    if (!descriptor(0x05) || at + 2 > bytes.size()) {
        return std::nullopt;
    }
    const unsigned config =
        (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
    const unsigned objectType = config >> 11;
    const unsigned frequencyIndex = (config >> 7) & 0xF;
    const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                         22050, 16000, 12000, 11025, 8000,  7350};
    return AudioFormat{mpeg4Audio ? QStringLiteral("aac") : QStringLiteral("other"),
                       objectType == 2 ? QStringLiteral("LC") : QString::number(objectType),
                       frequencyIndex < 13 ? rates[frequencyIndex] : 0,
                       static_cast<int>((config >> 3) & 0xF)};
}

} // namespace

TEST(VoiceRecording, TwoSecondsBecomeAnAacLcFileUnderTheDesignedName) {
    if (const std::optional<QString> reason = ensureAudioServer()) {
        GTEST_SKIP() << reason->toStdString();
    }
    std::optional<BorrowedMicrophone> borrowed;
    if (inputSources().isEmpty()) {
        borrowed.emplace();
    }
    QtVoiceRecorder recorder;
    ASSERT_TRUE(awaitTask(recorder.requestPermission()))
        << "an audio server runs, but Qt sees no input; the server's inputs: "
        << inputSources().join(QStringLiteral(", ")).toStdString();

    const ToneFeeder tone(microphonePipe());
    TempTree temp;
    const QString path = QDir(temp.root()).filePath(QStringLiteral("tarvik-voice-1700000000123.m4a"));
    ASSERT_EQ(failureOf(recorder.start(path)), std::nullopt);
    QTest::qWait(2000);
    const VoiceRecording stopped = awaitTask(recorder.stop());
    EXPECT_EQ(stopped.problem, QString());
    EXPECT_EQ(stopped.path, path);
    EXPECT_TRUE(QtVoiceRecorder::holdsRecording(path)) << "a whole recording, as the recorder judges it";
    // The designed name and nothing beside it: no suffix of Qt's own, no second file.
    EXPECT_EQ(QDir(temp.root()).entryList(QDir::Files), QStringList({"tarvik-voice-1700000000123.m4a"}));
    EXPECT_GT(QFileInfo(path).size(), 0);

    std::optional<AudioFormat> format = probe(path);
    if (!format) {
        format = readDecoderConfig(path);
    }
    ASSERT_TRUE(format.has_value()) << "neither ffprobe nor the file's decoder configuration could be read";
    EXPECT_EQ(format->codec, "aac");
    EXPECT_EQ(format->profile, "LC");
    EXPECT_EQ(format->sampleRate, 44100);
    EXPECT_EQ(format->channels, 2);
    if (format->seconds >= 0) {
        EXPECT_GT(format->seconds, 1.5) << "the two seconds after the start were recorded";
    }

    // Stopped is stopped: a second stop answers nothing and leaves the file alone.
    EXPECT_EQ(awaitTask(recorder.stop()).path, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// A microphone that gives no sound: the start gives up once the settle time passes and lets the
// microphone go, nothing shows, and the next press of the voice button starts afresh. Once sound
// comes it records, into a file that only the user may read, in a folder of their own.
TEST(VoiceRecording, AStartThatGetsNoSoundLetsTheMicrophoneGo) {
    if (const std::optional<QString> reason = ensureAudioServer()) {
        GTEST_SKIP() << reason->toStdString();
    }
    std::optional<BorrowedMicrophone> borrowed;
    if (inputSources().isEmpty()) {
        borrowed.emplace();
    }
    if (defaultSource() != QStringLiteral("tarvik_mic")) {
        GTEST_SKIP() << "the default input is a real microphone, which cannot be kept silent";
    }
    drainPipe(microphonePipe());

    TempTree temp;
    ApiClient api(RawHttpResponder::unreachableUrl());
    ChatPageOptions options;
    options.refreshInterval = std::chrono::hours(1);
    options.recorder = std::make_shared<QtVoiceRecorder>(std::chrono::milliseconds(3000));
    options.fileDialog = std::make_shared<FakeFileDialog>();
    options.player = std::make_shared<FakePlayer>();
    options.temporaryDirectory = [&] { return temp.root(); };
    ThemeScope scope(buildTheme(PremiumPalette::dark()));
    auto* page = new ChatPage(api, options, &scope);
    page->setShellInputs(
        {PremiumPalette::dark(), AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, false});
    scope.resize(1000, 700);
    scope.show();
    auto* voice = page->findChild<IconButton*>(QStringLiteral("voiceButton"));
    ASSERT_NE(voice, nullptr);
    QSignalSpy settled(page, &ChatPage::attachmentSettled);
    const auto press = [&] {
        settled.clear();
        QTest::mouseClick(voice, Qt::LeftButton);
        return !settled.isEmpty() || settled.wait(15000);
    };

    ASSERT_TRUE(press());
    EXPECT_FALSE(page->recording());
    EXPECT_EQ(voice->glyph(), "mic");
    EXPECT_EQ(recordingStreams(), 0) << "the microphone is still on";

    const ToneFeeder tone(microphonePipe());
    // A press that starts afresh waits for sound. On a busy machine GStreamer's capture pipeline
    // now and then delivers no first buffer at all; such a press waits the whole settle time, while
    // a recorder stuck in its last start fails at once. Up to three tries tell the two apart.
    for (int attempt = 0; attempt < 3 && !page->recording(); ++attempt) {
        QElapsedTimer pressed;
        pressed.start();
        ASSERT_TRUE(press());
        if (!page->recording()) {
            ASSERT_GE(pressed.elapsed(), 2900) << "the next press did not start afresh";
        }
    }
    ASSERT_TRUE(page->recording()) << "no press recorded, though the microphone gave sound";
    EXPECT_EQ(voice->glyph(), "stop_circle");
    QTest::qWait(1000);
    ASSERT_TRUE(press());
    EXPECT_FALSE(page->recording());
    ASSERT_TRUE(page->attachment().has_value());
    EXPECT_EQ(page->attachmentKind(), "voice");
    const QFileInfo file(*page->attachment());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("tarvik-voice-")));
    EXPECT_EQ(file.absolutePath(), PrivateFolder::pathUnder(temp.root()));
    EXPECT_GT(file.size(), 0);
    // The recorder wrote into the file made for it: nothing else is in the folder.
    EXPECT_EQ(QDir(file.absolutePath()).entryList(QDir::Files), QStringList({file.fileName()}));
#ifdef Q_OS_UNIX
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(file.absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
#endif
    EXPECT_EQ(recordingStreams(), 0);
}
