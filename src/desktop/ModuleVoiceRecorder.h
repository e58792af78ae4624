#pragma once

#include "desktop/VoiceModule.h"
#include "desktop/VoiceRecorder.h"

#include <memory>

// Records through the voice module, loaded when a recording is first asked for. Where the module
// cannot be loaded, no recording may start, and a start fails with the reason.
class ModuleVoiceRecorder : public VoiceRecorder {
public:
    explicit ModuleVoiceRecorder(QString modulePath = VoiceModule::besideProgram());
    ~ModuleVoiceRecorder() override;

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<void> start(QString path) override;
    QCoro::Task<VoiceRecording> stop() override;
    void release() override;
    void setOnEnded(std::function<void()> onEnded) override;

private:
    VoiceRecorder* recorder();

    QString m_modulePath;
    std::unique_ptr<VoiceRecorder> m_recorder;
    QString m_unavailable;
    std::function<void()> m_onEnded;
};
