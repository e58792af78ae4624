/*
 * Presents head, file and tail as one read-only device whose length is fixed in the constructor.
 * readData() serves all three from the single offset m_position, and reset() rewinds that offset
 * together with the file. A read failure is kept in m_failure and announced by failed(); from then
 * on reads give -1 and reset() refuses.
 */
#include "api/MultipartStream.h"

#include "api/Failure.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

MultipartStream::MultipartStream(MultipartBody body, QObject* parent)
    : QIODevice(parent)
    , m_body(std::move(body)) {
    if (const auto& file = m_body.file()) {
        // Asked before opening: opening a named pipe would wait for a writer, on the UI thread.
        const QFileInfo info(file->path);
        // A missing path passes this test, so that open() below reports the system's own error for
        // it.
        if (info.exists() && !info.isFile()) {
            throw SystemFailure::fileSystem(QStringLiteral("Cannot open file"), file->path,
                                            QStringLiteral("Not a regular file"), EINVAL);
        }
        m_file.setFileName(file->path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            // Taken first, as later calls may overwrite errno.
            const int code = errno;
            throw SystemFailure::fileSystem(QStringLiteral("Cannot open file"), file->path,
                                            m_file.errorString(), code);
        }
        m_fileSize = m_file.size();
    }
    m_length = m_body.head().size() + m_fileSize + m_body.tail().size();
    // Unbuffered keeps QIODevice from reading ahead, which would move m_position past what the
    // caller has received.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

MultipartStream::~MultipartStream() = default;

void MultipartStream::rethrowFailure() const {
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
}

qint64 MultipartStream::bytesAvailable() const {
    return m_length - m_position + QIODevice::bytesAvailable();
}

bool MultipartStream::reset() {
    if (m_failure || (m_file.isOpen() && !m_file.seek(0))) {
        return false;
    }
    m_position = 0;
    return true;
}

void MultipartStream::close() {
    m_file.close();
    QIODevice::close();
}

qint64 MultipartStream::readData(char* data, qint64 maxSize) {
    if (m_failure) {
        return -1;
    }
    const qint64 headSize = m_body.head().size();
    const qint64 fileEnd = headSize + m_fileSize;
    qint64 done = 0;
    // With a head of 100 bytes, a file of 50 and a tail of 20, reads of 120 give 100 + 20, then 30
    // + 20, then -1.
    while (done < maxSize && m_position < m_length) {
        qint64 count = 0;
        if (m_position < headSize) {
            count = qMin(maxSize - done, headSize - m_position);
            std::memcpy(data + done, m_body.head().constData() + m_position, size_t(count));
        } else if (m_position < fileEnd) {
            count = m_file.read(data + done, qMin(maxSize - done, fileEnd - m_position));
            if (count < 0) {
                const int code = errno;
                return fail(m_file.errorString(), code, done);
            }
            // The promised length is already on its way: a file that changed size cannot be sent.
            if (count == 0 || (m_position + count == fileEnd && m_file.size() != m_fileSize)) {
                // A read of 0 before fileEnd means that the file shrank; the size check at its
                // last expected byte also catches growth.
                return fail(QStringLiteral("The file changed size while it was being sent"), EIO, done);
            }
        } else {
            count = qMin(maxSize - done, m_length - m_position);
            std::memcpy(data + done, m_body.tail().constData() + (m_position - fileEnd), size_t(count));
        }
        m_position += count;
        done += count;
    }
    // 0 is left for a request of 0 bytes while some remain.
    return done > 0 || m_position < m_length ? done : -1;
}

qint64 MultipartStream::writeData(const char*, qint64) {
    return -1;
}

// The failure is stored before the signal, so a directly connected slot can already call
// rethrowFailure(). Bytes copied earlier in the same read are still returned.
qint64 MultipartStream::fail(const QString& osMessage, int osCode, qint64 done) {
    m_failure = std::make_exception_ptr(SystemFailure::fileSystem(QStringLiteral("Cannot read file"),
                                                                  m_body.file()->path, osMessage, osCode));
    emit failed();
    return done > 0 ? done : -1;
}
