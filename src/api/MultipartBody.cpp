/*
 * Builds the fixed bytes of a form body: the constructor writes the fields and the file's part
 * headers into the head, and the closing line into the tail. The one stored boundary goes into the
 * delimiters and into contentType(), so the request header and the body agree.
 */
#include "api/MultipartBody.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// sizeof counts the terminating NUL of each literal, hence the - 1.
constexpr qsizetype prefixLength = sizeof(MultipartBody::boundaryPrefix) - 1;
constexpr qsizetype alphabetLength = sizeof(MultipartBody::boundaryAlphabet) - 1;
static_assert(prefixLength == 19 && alphabetLength == 66);

bool needsTextHeaders(const QString& value) {
    return value.isEmpty() ||
           std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x7F; });
}

} // namespace

QByteArray MultipartBody::randomBoundary() {
    QByteArray boundary(boundaryPrefix, prefixLength);
    boundary.reserve(boundaryLength);
    // Uniqueness, not secrecy, is what a boundary needs.
    QRandomGenerator* random = QRandomGenerator::global();
    while (boundary.size() < boundaryLength) {
        // bounded(66) gives 0 to 65, so the index stays off the literal's NUL. 51 characters
        // follow the prefix of 19.
        boundary.append(boundaryAlphabet[random->bounded(int(alphabetLength))]);
    }
    return boundary;
}

QByteArray MultipartBody::escapeName(const QString& name) {
    QString escaped = name;
    // The pair has to go first: "a\r\nb" becomes "a%0D%0Ab", whereas replacing \r first would
    // leave the \n to be written as a second break.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('\r'), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('\n'), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('"'), QStringLiteral("%22"));
    return escaped.toUtf8();
}

MultipartBody::MultipartBody(QByteArray boundary, const QList<Field>& fields, std::optional<FilePart> file)
    : m_boundary(std::move(boundary))
    , m_file(std::move(file)) {
    const QByteArray delimiter = "--" + m_boundary + "\r\n";
    for (const Field& field : fields) {
        m_head += delimiter;
        m_head += "content-disposition: form-data; name=\"" + escapeName(field.name) + "\"\r\n";
        if (needsTextHeaders(field.value)) {
            m_head += "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n";
        }
        m_head += "\r\n" + field.value.toUtf8() + "\r\n";
    }
    if (m_file) {
        m_head += delimiter;
        m_head += "content-type: application/octet-stream\r\n";
        m_head += "content-disposition: form-data; name=\"" + escapeName(m_file->fieldName) +
                  "\"; filename=\"" + escapeName(QFileInfo(m_file->path).fileName()) + "\"\r\n\r\n";
        // Ends the file's bytes before the closing line. Without a file the last field has already
        // ended its own line.
        m_tail += "\r\n";
    }
    m_tail += "--" + m_boundary + "--\r\n";
}

QByteArray MultipartBody::contentType() const {
    return "multipart/form-data; boundary=" + m_boundary;
}
