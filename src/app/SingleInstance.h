#pragma once

#include <QCoro/QCoroTask>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

// One client per user and workspace. The first to start listens on a local socket named after
// both; a later one finds it, asks it to come forward and leaves before doing anything else.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket name for this user and workspace root: the same in every process that shares
    // both, and nothing that reveals either.
    static QString nameFor(const QString& user, const QString& workspaceRoot);
    // The user this process runs as.
    static QString currentUser();

    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance answered and was asked to come forward: this one should leave.
    // Otherwise this instance now listens (a name left by a crashed one is taken over) and
    // onRaise is called whenever a later start knocks.
    QCoro::Task<bool> handOverOrListen(std::function<void()> onRaise);

    const QString& name() const { return m_name; }
    bool listening() const { return m_server.isListening(); }

private:
    void onConnection();

    QString m_name;
    QLocalServer m_server;
    std::function<void()> m_onRaise;
};
