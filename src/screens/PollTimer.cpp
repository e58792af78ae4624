/*
 * Runs an asynchronous round at each timer tick or on request, with m_running refusing a second
 * round until the first has finished or thrown.
 */
#include "screens/PollTimer.h"

#include "api/Detached.h"

#include <QPointer>

PollTimer::PollTimer(std::chrono::milliseconds interval, std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent)
    , m_patience(patience) {
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &PollTimer::runRound);
}

bool PollTimer::runRound() {
    if (m_running || !m_round) {
        return false;
    }
    startDetached(run());
    return true;
}

QCoro::Task<void> PollTimer::run() {
    const QPointer self(this);
    m_running = true;
    try {
        co_await m_round(m_patience);
    } catch (...) {
        // Background work reports nothing; the next tick tries again.
    }
    // The timer can be destroyed while the round is suspended; then no member may be touched.
    if (self) {
        m_running = false;
        emit roundFinished();
    }
}
