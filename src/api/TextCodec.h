#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class MediaType;

// The three character sets a reply may be read in, and their strict decoders. Decoding gives
// UTF-8 bytes, the form the JSON reader takes.
namespace TextCodec {

enum class Charset { Utf8, Latin1, Ascii };

// The character set that a registered name or alias stands for, compared without regard to
// case; none for any other name.
std::optional<Charset> forName(QStringView name);

// The reply's character set: UTF-8 for application/json without a charset parameter, else the
// named one when it is one of ours, else ISO-8859-1.
Charset choose(const MediaType& contentType);

// Strict: malformed UTF-8, or a byte above 127 under US-ASCII, fails with a Failure. ISO-8859-1
// accepts every byte.
QByteArray toUtf8(Charset charset, const QByteArray& bytes);

QString name(Charset charset);

} // namespace TextCodec
