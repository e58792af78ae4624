#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// A page's background refresh: a round of calls at every tick of its interval, but never a second
// while one runs, so that a server that keeps calls waiting collects no pile of them; each round is
// handed the patience after which its calls give up on a silent server. A round's failure ends
// there: background work reports nothing.
class PollTimer : public QObject {
    Q_OBJECT

public:
    using Round = std::function<QCoro::Task<void>(std::chrono::milliseconds patience)>;

    PollTimer(std::chrono::milliseconds interval, std::chrono::milliseconds patience, QObject* parent = nullptr);

    void setRound(Round round) { m_round = std::move(round); }
    void setPatience(std::chrono::milliseconds patience) { m_patience = patience; }
    std::chrono::milliseconds patience() const { return m_patience; }

    // Ticks from now on, the first after one interval.
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }
    bool roundRunning() const { return m_running; }

    // A round now, unless one runs; true when this one started.
    bool runRound();

signals:
    // After every round, whatever its outcome.
    void roundFinished();

private:
    QCoro::Task<void> run();

    QTimer m_timer;
    std::chrono::milliseconds m_patience;
    Round m_round;
    bool m_running = false;
};
