#pragma once

#include <QCoro/QCoroTask>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// One client per user and workspace. The first to start holds a lock and listens on a local
// endpoint, both where only this user can create them; a later one finds the lock held, asks the
// holder to come forward and leaves before doing anything else. Whatever goes wrong on the way,
// the client runs: a second instance is better than none.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Where one user's instance for one workspace is found: the endpoint to listen on or knock
    // at, and the lock whose holder is that instance. Empty where no place can be trusted.
    struct Place {
        QString endpoint;
        QString lockFile;
        // Linux: the endpoint is a name in the abstract socket namespace, not a path. Used where a
        // path would be longer than a socket address holds.
        bool abstract = false;
        bool isEmpty() const { return endpoint.isEmpty() || lockFile.isEmpty(); }
    };

    // How long a later start keeps trying (the lock, and knocking at the holder), the pause between
    // tries, and how long one knock may take to connect, and then to be answered.
    struct Options {
        std::chrono::milliseconds handOverPatience{5000};
        std::chrono::milliseconds retryPause{20};
        std::chrono::milliseconds knockTimeout{1000};
    };

    enum class Start {
        HandedOver, // another instance of this user came forward, and said so: leave
        Listening,  // this is the instance; onRaise is called when a later start knocks
        Alone,      // no instance to hand over to and no endpoint of our own: run anyway
    };

    // The endpoint name for this user and workspace root: the same in every process that shares
    // both, and nothing that reveals either.
    static QString nameFor(const QString& user, const QString& workspaceRoot);
    // The user this process runs as: the user id on Unix, the user's SID on Windows; empty when
    // the system does not say.
    static QString currentUser();
    // This user's place for a workspace. On Unix, in the session's runtime folder when that is
    // private, else in a folder of our own in the temporary folder; on Windows, a pipe named
    // after the user's SID, with the lock in the user's temporary folder.
    static Place placeFor(const QString& workspaceRoot);
#ifndef Q_OS_WIN
    // A folder in which only this user can create entries: runtimeFolder when it is a real
    // folder owned by us and closed to everyone else, else "tarvik-client-<uid>" in tempFolder,
    // created if missing and held to the same rules. Empty when neither qualifies.
    static QString privateFolder(const QString& runtimeFolder, const QString& tempFolder);
#endif

    explicit SingleInstance(Place place, Options options, QObject* parent = nullptr);
    explicit SingleInstance(Place place, QObject* parent = nullptr)
        : SingleInstance(std::move(place), Options{}, parent) {}
    ~SingleInstance() override;

    QCoro::Task<Start> handOverOrListen(std::function<void()> onRaise);
    // This instance is going: later starts must not hand over to it. Called as soon as quitting
    // begins, long before the process ends.
    void stopListening();

    const Place& place() const {
        return m_place;
    }
    bool listening() const {
        return m_server.isListening();
    }

private:
    enum class Claim { Held, Busy, Failed };

    Claim claimLock();
    bool listen();
    QCoro::Task<bool> knock();
    void onConnection();

    Place m_place;
    Options m_options;
    QLocalServer m_server;
    std::function<void()> m_onRaise;
    qintptr m_lock = -1;
};
