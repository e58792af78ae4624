#pragma once

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiClient;

// The chat's pictures by media address: fetched through ApiClient (so with its manager and its
// request settings), decoded off the user-interface thread to at most the size they are shown
// at, and kept under a byte bound. A picture is fetched once while it is kept and a fetch in
// flight is never repeated. A fetch that failed (the server was restarting, say) is tried again
// when the address is next asked for after a pause, which doubles each time, a few times at
// most; a picture that arrived but does not decode is not fetched again.
class PictureCache : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kByteBound = qint64(64) << 20;
    // No decode may allocate more than this, whatever the picture's header claims.
    static constexpr int kDecodeLimitMiB = 64;
    // The pause before the first new try of a failed fetch; each later one waits twice as long.
    static constexpr std::chrono::milliseconds kFirstRetryPause{5000};
    static constexpr int kMaxRetries = 4;

    enum class State { Unknown, Loading, Ready, Failed };

    // Milliseconds on a clock that only goes forward.
    using Clock = std::function<qint64()>;

    // box: the largest size a picture is shown at, in logical pixels. clock: when failed
    // fetches may be tried again; null, a steady clock.
    PictureCache(ApiClient& api, QSize box, qint64 byteBound = kByteBound, Clock clock = {},
                 QObject* parent = nullptr);

    // Failed from the first failure until a new try succeeds, while that try runs too.
    State state(const QString& address) const;
    // The size a settled picture is shown at, kept after the picture itself is dropped.
    std::optional<QSize> shownSize(const QString& address) const;
    // The picture when it is kept; a null image otherwise.
    QImage picture(const QString& address) const;
    // Starts fetching address unless it is kept, loading, or failed and not due for another
    // try; decoded for the ratio.
    void request(const QString& address, qreal devicePixelRatio);

    qint64 keptBytes() const { return m_images.totalCost(); }
    qint64 byteBound() const { return m_images.maxCost(); }
    int fetchCount() const { return m_fetches; }

    // Decodes bytes to at most box (logical pixels, times ratio in device pixels), never
    // enlarged, refusing any allocation above limitMiB. A null image when that fails.
    static QImage decode(const QByteArray& bytes, QSize box, qreal devicePixelRatio, int limitMiB);

signals:
    // The picture at address is ready or has failed; resized: the size it is shown at is new
    // (false when a dropped picture came back).
    void settled(const QString& address, bool resized);

private:
    QCoro::Task<void> load(QString address, qreal devicePixelRatio);

    ApiClient& m_api;
    QSize m_box;
    QCache<QString, QImage> m_images;
    QHash<QString, QSize> m_shownSizes;
    struct FailedFetch {
        int count = 0;
        // Whether fetching again may help, and from when.
        bool retry = false;
        qint64 dueAt = 0;
    };

    QSet<QString> m_loading;
    QHash<QString, FailedFetch> m_failed;
    Clock m_clock;
    int m_fetches = 0;
};
