#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// An HTTP media type (RFC 9110, section 8.3.1): type "/" subtype, then parameters, each
// OWS ";" OWS name "=" value, the value a token or a quoted string. Names and types compare
// without regard to case; parameter values keep their case.
class MediaType {
public:
    // None when the text does not follow the grammar. Bytes above 127 are read as ISO-8859-1,
    // as HTTP field values are.
    static std::optional<MediaType> parse(QByteArrayView text);

    // In lower case.
    const QString& type() const { return m_type; }
    const QString& subtype() const { return m_subtype; }
    // Names in lower case, values unquoted, in the order written.
    const QList<std::pair<QString, QString>>& parameters() const { return m_parameters; }
    // The value of the named parameter (the last one when it repeats).
    std::optional<QString> parameter(QStringView name) const;

    bool is(QStringView type, QStringView subtype) const;

private:
    QString m_type;
    QString m_subtype;
    QList<std::pair<QString, QString>> m_parameters;
};
