#include "desktop/WindowsCommandLine.h"

namespace {

bool isPowerShellQuote(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0027 || (u >= 0x2018 && u <= 0x201B);
}

bool needsQuotes(const QString& arg) {
    return arg.isEmpty() || arg.contains(QLatin1Char(' ')) || arg.contains(QLatin1Char('\t')) ||
           arg.contains(QLatin1Char('"'));
}

// The runtime reads 2n backslashes before a quote as n and the quote as a delimiter, 2n+1 as n
// and a literal quote; backslashes anywhere else stand for themselves.
QString quoted(const QString& arg) {
    QString out(QLatin1Char('"'));
    qsizetype backslashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            out += QString(2 * backslashes + 1, QLatin1Char('\\'));
            out += c;
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
            out += c;
        }
        backslashes = 0;
    }
    // Before the closing quote they would escape it.
    out += QString(2 * backslashes, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

} // namespace

QString powerShellLiteral(const QString& text) {
    QString out(QLatin1Char('\''));
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (isPowerShellQuote(c)) {
            out += c;
        }
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString windowsCommandLine(const QStringList& args) {
    QStringList parts;
    parts.reserve(args.size());
    for (const QString& arg : args) {
        parts.append(needsQuotes(arg) ? quoted(arg) : arg);
    }
    return parts.join(QLatin1Char(' '));
}
