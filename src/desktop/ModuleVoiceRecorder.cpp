#include "desktop/ModuleVoiceRecorder.h"

#include "api/Failure.h"

ModuleVoiceRecorder::ModuleVoiceRecorder(QString modulePath)
    : m_modulePath(std::move(modulePath)) {}

ModuleVoiceRecorder::~ModuleVoiceRecorder() {
    if (m_recorder) {
        m_recorder->setOnEnded({});
    }
}

VoiceRecorder* ModuleVoiceRecorder::recorder() {
    if (!m_recorder && m_unavailable.isEmpty()) {
        VoiceModule module(m_modulePath);
        m_recorder = module.makeRecorder();
        if (m_recorder) {
            m_recorder->setOnEnded(m_onEnded);
        } else {
            m_unavailable = module.errorString();
        }
    }
    return m_recorder.get();
}

QCoro::Task<bool> ModuleVoiceRecorder::requestPermission() {
    VoiceRecorder* real = recorder();
    if (!real) {
        co_return false;
    }
    co_return co_await real->requestPermission();
}

QCoro::Task<void> ModuleVoiceRecorder::start(QString path) {
    VoiceRecorder* real = recorder();
    if (!real) {
        throw ClientException(QStringLiteral("Voice notes cannot be recorded: %1").arg(m_unavailable));
    }
    co_await real->start(std::move(path));
}

QCoro::Task<VoiceRecording> ModuleVoiceRecorder::stop() {
    if (!m_recorder) {
        co_return VoiceRecording{};
    }
    co_return co_await m_recorder->stop();
}

void ModuleVoiceRecorder::release() {
    if (m_recorder) {
        m_recorder->release();
    }
}

void ModuleVoiceRecorder::setOnEnded(std::function<void()> onEnded) {
    m_onEnded = std::move(onEnded);
    if (m_recorder) {
        m_recorder->setOnEnded(m_onEnded);
    }
}
