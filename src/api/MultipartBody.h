#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The bytes of a multipart/form-data body around an optional file, laid out as the server reads
// them. The file's own bytes are not held here: they go between head() and tail() and are read
// from disk while the body is sent (see MultipartStream).
class MultipartBody {
public:
    struct Field {
        QString name;
        QString value;
    };
    struct FilePart {
        QString fieldName;
        QString path; // its last segment is sent as the file name
    };

    static constexpr qsizetype boundaryLength = 70;
    // A fixed prefix from the boundary alphabet.
    static constexpr char boundaryPrefix[] = "tarvik-client-form-";
    // The 66 characters a boundary is drawn from.
    static constexpr char boundaryAlphabet[] =
        "+_-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    // A fresh boundary: the prefix and random characters of the alphabet, 70 in all.
    static QByteArray randomBoundary();
    // UTF-8 of a field or file name with line breaks written as %0D%0A and quotes as %22.
    static QByteArray escapeName(const QString& name);

    MultipartBody(QByteArray boundary, const QList<Field>& fields, std::optional<FilePart> file);

    const QByteArray& boundary() const { return m_boundary; }
    // The request's content-type value.
    QByteArray contentType() const;
    // Everything before the file's bytes; the whole body but the closing line without a file.
    const QByteArray& head() const { return m_head; }
    // Everything after the file's bytes.
    const QByteArray& tail() const { return m_tail; }
    const std::optional<FilePart>& file() const { return m_file; }

private:
    QByteArray m_boundary;
    QByteArray m_head;
    QByteArray m_tail;
    std::optional<FilePart> m_file;
};
