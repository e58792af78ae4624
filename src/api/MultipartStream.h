#pragma once

#include "api/MultipartBody.h"

#include <QFile>
#include <QIODevice>

#include <exception>

// The upload device of a multipart body: head, then the file read from disk in the sender's
// chunks, then tail. Never holds the file in memory; its length is known before the first byte.
class MultipartStream : public QIODevice {
    Q_OBJECT

public:
    // Opens the file and reads its size: fails with a file-system failure when it cannot.
    explicit MultipartStream(MultipartBody body, QObject* parent = nullptr);
    ~MultipartStream() override;

    const MultipartBody& body() const { return m_body; }
    qint64 contentLength() const { return m_length; }
    // The file-system failure met while sending, rethrown; nothing when there was none.
    void rethrowFailure() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // Back to the first byte, for a sender that has to start over.
    bool reset() override;
    // Lets the file go too.
    void close() override;

signals:
    // The file could not be read to its end; the sender should give up.
    void failed();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    qint64 fail(const QString& osMessage, int osCode, qint64 done);

    MultipartBody m_body;
    QFile m_file;
    qint64 m_fileSize = 0;
    qint64 m_length = 0;
    qint64 m_position = 0;
    std::exception_ptr m_failure;
};
