#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <algorithm>
#include <chrono>

class QTcpSocket;

// A loopback HTTP proxy between the client and its server that can misbehave on request: hold a
// reply, answer with HTML or a broken body, fail with 500 or as a gateway, reset the connection half-way, or be
// down. Each request is forwarded on a connection of its own (the client closes after each).
class FaultProxy : public QObject {
    Q_OBJECT

public:
    enum class Fault {
        None,          // forward as it is
        Down,          // connections are refused
        Hold,          // the request is taken and never answered, until the fault changes
        HoldMedia,     // the same for media requests only; the rest is forwarded
        Html,          // 200 with an HTML page
        BadGateway,    // 502 with a gateway's HTML page, as nginx answers for a server that is down
        TruncatedJson, // 200 announcing a JSON body of which only half comes
        ServerError,   // 500 with a JSON error body
        EmptyError,    // 500 without a body
        ResetMidBody,  // the real reply, cut by a reset half-way through its body
        Slow,          // each request waits the slow delay before it is forwarded, even once the
                       // fault has changed: a server that answers late
    };

    explicit FaultProxy(QObject* parent = nullptr);
    ~FaultProxy() override;

    // Where the real server listens; may change while the proxy runs (a restarted backend).
    void setTarget(quint16 port);
    void setFault(Fault fault);
    void setSlowDelay(std::chrono::milliseconds delay) { m_slowDelay = delay; }
    Fault fault() const { return m_fault; }

    quint16 port() const { return m_port; }
    QString url() const;
    int requests() const { return m_requests; }

    // What passed through, with times: a failing test prints it, or its last lines. The test may
    // add its own lines.
    void note(const QString& line);
    QString log(qsizetype lastLines = -1) const {
        return (lastLines < 0 ? m_log : m_log.mid(std::max<qsizetype>(0, m_log.size() - lastLines)))
            .join(QLatin1Char('\n'));
    }

private:
    void onConnection();
    void answer(QTcpSocket* client, const QByteArray& raw);
    void releaseHeld();

    QTcpServer m_server;
    quint16 m_port = 0;
    quint16 m_target = 0;
    Fault m_fault = Fault::None;
    std::chrono::milliseconds m_slowDelay{30000};
    int m_requests = 0;
    QList<QPointer<QTcpSocket>> m_held;
    QElapsedTimer m_clock;
    QStringList m_log;
};
