#pragma once

#include "api/HttpReply.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads an HTTP/1.x reply from the bytes of a connection as they arrive: interim 1xx replies are
// skipped, the body is framed by chunked transfer coding, by "content-length" or by the end of
// the connection. Bytes after the complete reply are ignored.
class HttpReplyParser {
public:
    enum class State { Incomplete, Complete, Invalid };

    // Takes the next bytes of the connection.
    State feed(QByteArrayView bytes);
    // The connection ended: a body that runs to the end is complete now, anything else that is
    // still incomplete is invalid.
    State finish();

    State state() const { return m_state; }
    // What was wrong with an invalid reply.
    const QString& error() const { return m_error; }
    // The complete reply.
    const HttpReply& reply() const { return m_reply; }

    // Larger header sections are refused rather than held.
    static constexpr qsizetype maxHeaderBytes = 256 * 1024;
    static constexpr qsizetype maxChunkLineBytes = 4 * 1024;

private:
    enum class Phase {
        StatusLine,
        Headers,
        Body,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        UntilClose,
        Done
    };

    void parse();
    bool statusLine(const QByteArray& line);
    bool headerLine(const QByteArray& line);
    bool bodyFraming();
    bool chunkSizeLine(const QByteArray& line);
    void invalid(const QString& error);
    void complete();

    State m_state = State::Incomplete;
    Phase m_phase = Phase::StatusLine;
    QString m_error;
    HttpReply m_reply;
    QByteArray m_pending;      // bytes not parsed yet
    qsizetype m_headBytes = 0; // bytes of status lines and headers so far
    QByteArray m_lastHeader;   // for obsolete folded lines
    qint64 m_remaining = 0;    // body or chunk bytes still to come
};
