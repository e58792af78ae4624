/*
 * Fetches pictures, decodes them on a pool thread and records the outcome by address. request()
 * filters out addresses that need no work and starts load(), which awaits the download, then the
 * decode, and then updates the maps and emits settled(). The images sit in a cache that may evict
 * them, while shown sizes and failures are held in separate hashes that outlive an eviction. Those
 * containers are not locked: the pool job must stay limited to the static decode().
 */
#include "screens/chat/PictureCache.h"

#include "api/ApiClient.h"
#include "api/Detached.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {

// The decode runs on a pool thread and touches nothing but its own copies.
QFuture<QImage> decodeInBackground(QByteArray bytes, QSize box, qreal ratio, int limitMiB) {
    // Shared because the pool stores its job as a copyable std::function, while a QPromise can
    // only be moved.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes), box, ratio, limitMiB] {
        promise->addResult(PictureCache::decode(bytes, box, ratio, limitMiB));
        promise->finish();
    });
    return future;
}

// Shrinks but never enlarges: in a 320x240 box, 640x240 becomes 320x120 and 100x50 stays as it is.
QSize fitted(QSize size, QSize box) {
    return size.width() > box.width() || size.height() > box.height() ? size.scaled(box, Qt::KeepAspectRatio)
                                                                      : size;
}

} // namespace

PictureCache::PictureCache(ApiClient& api, QSize box, qint64 byteBound, Clock clock, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_box(box)
    , m_images(byteBound)
    , m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

PictureCache::State PictureCache::state(const QString& address) const {
    // Tested before m_loading because a retry leaves the old failure entry in place until it
    // succeeds.
    if (m_failed.contains(address)) {
        return State::Failed;
    }
    if (m_loading.contains(address)) {
        return State::Loading;
    }
    return m_images.contains(address) ? State::Ready : State::Unknown;
}

std::optional<QSize> PictureCache::shownSize(const QString& address) const {
    const auto found = m_shownSizes.constFind(address);
    return found == m_shownSizes.constEnd() ? std::nullopt : std::optional<QSize>(*found);
}

QImage PictureCache::picture(const QString& address) const {
    // object() also marks the entry as recently used, so drawing a picture protects it from
    // eviction. The caller gets an implicitly shared copy, which stays valid after the cache drops
    // its own.
    const QImage* image = m_images.object(address);
    return image ? *image : QImage();
}

void PictureCache::request(const QString& address, qreal devicePixelRatio) {
    if (address.isEmpty() || m_loading.contains(address) || m_images.contains(address)) {
        return;
    }
    const auto failed = m_failed.constFind(address);
    if (failed != m_failed.constEnd() && (!failed->retry || m_clock() < failed->dueAt)) {
        return;
    }
    // Must come before load(): a QCoro task starts running at once, and load() removes this entry
    // when it settles.
    m_loading.insert(address);
    ++m_fetches;
    startDetached(load(address, devicePixelRatio));
}

QCoro::Task<void> PictureCache::load(QString address, qreal devicePixelRatio) {
    // The cache can be destroyed during either co_await, so self is checked before members are
    // touched again.
    const QPointer self(this);
    QImage image;
    bool fetched = false;
    try {
        const QByteArray bytes = co_await m_api.fetchMedia(QUrl(address));
        if (!self) {
            co_return;
        }
        fetched = true;
        image = co_await decodeInBackground(bytes, m_box, devicePixelRatio, kDecodeLimitMiB);
    } catch (...) {
        image = QImage();
    }
    if (!self) {
        co_return;
    }
    m_loading.remove(address);
    const std::optional<QSize> before = shownSize(address);
    if (image.isNull()) {
        const bool again = m_failed.contains(address);
        FailedFetch& failure = m_failed[address];
        ++failure.count;
        // A download that arrived but did not decode would fail the same way again, so just a
        // failed fetch earns a retry.
        failure.retry = !fetched && failure.count <= kMaxRetries;
        // With failures counted from 1, the pauses are 5, 10, 20 and 40 seconds; the fifth failure
        // clears retry, so its dueAt is not consulted.
        failure.dueAt = m_clock() + kFirstRetryPause.count() * (qint64(1) << (failure.count - 1));
        if (again) {
            // Still failed: what is shown stays as it is.
            emit settled(address, false);
            co_return;
        }
        m_shownSizes.remove(address);
    } else {
        m_failed.remove(address);
        m_shownSizes.insert(address, image.deviceIndependentSize().toSize());
        // Read before the move below, which leaves image empty.
        const qint64 cost = image.sizeInBytes();
        // A picture larger than the whole bound is shown by its bubble while visible, not kept.
        m_images.insert(address, new QImage(std::move(image)), cost);
    }
    emit settled(address, shownSize(address) != before || m_failed.contains(address));
}

QImage PictureCache::decode(const QByteArray& bytes, QSize box, qreal devicePixelRatio, int limitMiB) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(limitMiB);
    const QSize source = reader.size();
    if (source.isEmpty()) {
        return {};
    }
    // Formats that cannot decode straight to a smaller size allocate the whole picture first.
    const qint64 fullBytes = qint64(source.width()) * source.height() * 4;
    // Computed in 64 bits against the limit: 5000x4000 needs 80,000,000 bytes and is refused at 64
    // MiB (67,108,864), while 4096x4096 just fits.
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && fullBytes > (qint64(limitMiB) << 20)) {
        return {};
    }
    const qreal ratio = std::max<qreal>(1, devicePixelRatio);
    const QSize shown = fitted(source, box);
    // For a 4000x3000 source, a 320x240 box and ratio 2, shown is 320x240 and pixels 640x480. A
    // 100x50 source stays at 100x50 pixels, because the outer fitted() caps the result at the
    // source.
    const QSize pixels =
        fitted(QSize(std::lround(shown.width() * ratio), std::lround(shown.height() * ratio)), source);
    if (pixels != source) {
        reader.setScaledSize(pixels);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // A rotation from the picture's own metadata turns it after scaling.
    QSize target = shown;
    // reader.size() and setScaledSize() work on the unrotated picture. In the example above, a
    // quarter turn yields 480x640, so the target becomes 180x240 and the image is scaled down to
    // 360x480.
    if (image.size() != pixels && image.size() == pixels.transposed()) {
        target = fitted(shown.transposed(), box);
    }
    const QSize devicePixels(std::lround(target.width() * ratio), std::lround(target.height() * ratio));
    if (image.width() > devicePixels.width() || image.height() > devicePixels.height()) {
        image = image.scaled(devicePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Shown at target whatever the pixels are: a small picture is not shrunk on a dense screen.
    image.setDevicePixelRatio(static_cast<qreal>(image.width()) / std::max(1, target.width()));
    return image;
}
