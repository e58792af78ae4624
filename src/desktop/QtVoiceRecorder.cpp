#include "desktop/QtVoiceRecorder.h"

#include "api/Failure.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QtGlobal>

#include <exception>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QPermissions>
#endif

QtVoiceRecorder::QtVoiceRecorder(std::chrono::milliseconds settleTimeout, QObject* parent)
    : QObject(parent)
    , m_settleTimeout(settleTimeout) {}

QtVoiceRecorder::~QtVoiceRecorder() {
    dropSession();
}

QCoro::Task<bool> QtVoiceRecorder::requestPermission() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const QMicrophonePermission microphone;
    switch (qApp->checkPermission(microphone)) {
    case Qt::PermissionStatus::Granted:
        co_return true;
    case Qt::PermissionStatus::Denied:
        co_return false;
    case Qt::PermissionStatus::Undetermined:
        break;
    }
    m_permissionAnswered = false;
    qApp->requestPermission(microphone, this, [this](const QPermission& answer) {
        m_permissionAnswered = true;
        m_permissionGranted = answer.status() == Qt::PermissionStatus::Granted;
        emit permissionAnswered();
    });
    // The answer may come at once or after the user has chosen.
    while (!m_permissionAnswered) {
        co_await qCoro(this, &QtVoiceRecorder::permissionAnswered);
    }
    co_return m_permissionGranted;
#else
    // Without a permission API the question is whether there is anything to record from.
    co_return !QMediaDevices::audioInputs().isEmpty();
#endif
}

void QtVoiceRecorder::ensureSession() {
    if (m_recorder) {
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    // The default input as it is now. Qt offers no switches for automatic gain, echo
    // cancellation or noise suppression, so none of them is turned on here.
    m_input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
    m_recorder = std::make_unique<QMediaRecorder>();
    m_session->setAudioInput(m_input.get());
    m_session->setRecorder(m_recorder.get());
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this, &QtVoiceRecorder::changed);
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, &QtVoiceRecorder::changed);
    connect(m_recorder.get(), &QMediaRecorder::durationChanged, this, &QtVoiceRecorder::changed);
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this, &QtVoiceRecorder::checkEnded);
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, &QtVoiceRecorder::checkEnded);
}

void QtVoiceRecorder::checkEnded() {
    if (!m_running || !m_recorder ||
        (m_recorder->recorderState() != QMediaRecorder::StoppedState && m_recorder->error() == QMediaRecorder::NoError)) {
        return;
    }
    // Said once, from the event loop: the page answers by calling stop().
    m_running = false;
    if (m_onEnded) {
        QMetaObject::invokeMethod(
            this, [this] {
                if (m_onEnded) {
                    m_onEnded();
                }
            },
            Qt::QueuedConnection);
    }
}

QCoro::Task<void> QtVoiceRecorder::nextChange() {
    const auto change = co_await qCoro(this, &QtVoiceRecorder::changed, m_settleTimeout);
    if (!change) {
        throw ClientException(QStringLiteral("The recorder did not answer"));
    }
}

void QtVoiceRecorder::throwIfFailed() const {
    if (m_recorder->error() != QMediaRecorder::NoError) {
        throw ClientException(m_recorder->errorString());
    }
}

QCoro::Task<void> QtVoiceRecorder::start(QString path) {
    ensureSession();
    if (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        throw ClientException(QStringLiteral("A recording is running"));
    }
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(kBitRate);
    m_recorder->setAudioSampleRate(kSampleRate);
    m_recorder->setAudioChannelCount(kChannels);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_path = path;
    m_recorder->record();
    // Started means sound is being written, not only that the recorder says it records: a busy
    // machine can take seconds from one to the other, and the user would speak into nothing. The
    // state may change at once, from inside record(), or later.
    std::exception_ptr failure;
    try {
        while (true) {
            throwIfFailed();
            if (m_recorder->recorderState() == QMediaRecorder::RecordingState && m_recorder->duration() > 0) {
                m_running = true;
                co_return;
            }
            co_await nextChange();
            if (!m_recorder) {
                throw ClientException(QStringLiteral("The recorder was released"));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A start that failed lets the microphone go, so the next start begins afresh instead of
    // finding this one still recording.
    dropSession();
    std::rethrow_exception(failure);
}

QCoro::Task<VoiceRecording> QtVoiceRecorder::stop() {
    m_running = false;
    if (!m_recorder) {
        co_return VoiceRecording{};
    }
    VoiceRecording ended;
    if (m_recorder->recorderState() == QMediaRecorder::StoppedState) {
        // It ended by itself: a device that failed, a microphone that went, a full disk.
        ended.problem = m_recorder->error() != QMediaRecorder::NoError ? m_recorder->errorString()
                                                                        : QStringLiteral("the recorder stopped");
    } else {
        m_recorder->stop();
        // The file is complete only once the recorder says it stopped.
        try {
            while (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
                throwIfFailed();
                co_await nextChange();
                if (!m_recorder) {
                    co_return VoiceRecording{};
                }
            }
            throwIfFailed();
        } catch (const ClientException& error) {
            ended.problem = error.message();
        }
    }
    QString written = m_recorder->actualLocation().toLocalFile();
    if (written.isEmpty()) {
        written = m_path;
    }
    // The capture session holds the microphone open even when nothing records: it goes, however
    // the recording ended, and the next start makes a new one.
    dropSession();
    if (!QFileInfo::exists(written)) {
        co_return ended;
    }
    // Some Qt versions add a suffix of their own; the server must receive the designed name. An
    // empty file under that name is the one made for this recording: it gives way, and its
    // permissions go to the recording.
    if (written != m_path) {
        const QFileInfo made(m_path);
        std::optional<QFile::Permissions> permissions;
        if (made.isFile() && !made.isSymLink() && made.size() == 0) {
            const QFile::Permissions own = made.permissions();
            if (QFile::remove(m_path)) {
                permissions = own;
            }
        }
        if (!QFileInfo::exists(m_path) && QFile::rename(written, m_path)) {
            written = m_path;
            if (permissions) {
                QFile::setPermissions(written, *permissions);
            }
        }
    }
    // What was recorded before a failure is kept when it is whole; a cut file is no recording.
    if (holdsRecording(written)) {
        ended.path = written;
    }
    co_return ended;
}

bool QtVoiceRecorder::holdsRecording(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    qint64 at = 0;
    bool fileType = false;
    bool movie = false;
    while (at < size) {
        if (!file.seek(at)) {
            return false;
        }
        const QByteArray head = file.read(16);
        if (head.size() < 8) {
            return false;
        }
        const auto byte = [&head](int i) { return quint64(quint8(head[i])); };
        quint64 length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        const QByteArray type = head.mid(4, 4);
        if (length == 1) {
            if (head.size() < 16) {
                return false;
            }
            length = 0;
            for (int i = 8; i < 16; ++i) {
                length = (length << 8) | byte(i);
            }
        } else if (length == 0) {
            length = quint64(size - at);
        }
        if (length < 8 || length > quint64(size - at)) {
            return false;
        }
        if (at == 0 && type != "ftyp") {
            return false;
        }
        fileType = fileType || type == "ftyp";
        movie = movie || type == "moov";
        at += qint64(length);
    }
    return fileType && movie && at == size;
}

void QtVoiceRecorder::release() {
    m_running = false;
    dropSession();
    // A start or stop that waits learns that the recorder has gone.
    emit changed();
}

void QtVoiceRecorder::dropSession() {
    if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        m_recorder->stop();
    }
    m_session.reset();
    m_recorder.reset();
    m_input.reset();
}
