// The voice module's entry points: the program finds them by name once it loads the module.
#include "desktop/MediaVoicePlayback.h"
#include "desktop/QtVoiceRecorder.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT VoiceRecorder* tarvikCreateVoiceRecorder() {
    return new QtVoiceRecorder;
}

extern "C" Q_DECL_EXPORT VoicePlayback* tarvikCreateVoicePlayback() {
    return new MediaVoicePlayback;
}
