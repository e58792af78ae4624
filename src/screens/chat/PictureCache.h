#pragma once

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

class ApiClient;

// The chat's pictures by media address: fetched through ApiClient (so with its manager and its
// request settings), decoded off the user-interface thread to at most the size they are shown
// at, and kept under a byte bound. A picture is fetched once while it is kept, a fetch in flight
// is never repeated, and an address that failed is not tried again.
class PictureCache : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kByteBound = qint64(64) << 20;
    // No decode may allocate more than this, whatever the picture's header claims.
    static constexpr int kDecodeLimitMiB = 64;

    enum class State { Unknown, Loading, Ready, Failed };

    // box: the largest size a picture is shown at, in logical pixels.
    PictureCache(ApiClient& api, QSize box, qint64 byteBound = kByteBound, QObject* parent = nullptr);

    State state(const QString& address) const;
    // The size a settled picture is shown at, kept after the picture itself is dropped.
    std::optional<QSize> shownSize(const QString& address) const;
    // The picture when it is kept; a null image otherwise.
    QImage picture(const QString& address) const;
    // Starts fetching address unless it is kept, loading or failed; decoded for the ratio.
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
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    int m_fetches = 0;
};
