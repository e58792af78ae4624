#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

// A complete HTTP reply as the transport read it.
struct HttpReply {
    int status = 0;
    // None when the status line carried no reason phrase at all.
    std::optional<QString> reason;
    // Names in lower case; repeated fields joined with ", ".
    std::map<QByteArray, QByteArray> headers;
    // The transport leaves this many zero bytes of room past the body's end, so that a reader
    // that reads a little beyond the text (simdjson) need not copy it first.
    static constexpr qsizetype kSpareRoom = 64;
    QByteArray body;

    // The body stopped before the length its header declared. Qt can finish such a reply
    // without an error when the peer closes the connection while the request is still going out.
    bool cutShort() const;
};
