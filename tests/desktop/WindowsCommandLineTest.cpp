#include "desktop/WindowsCommandLine.h"
#include "desktop/DesktopNotifier.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The Windows C runtime's reading of the arguments part of a command line: blanks separate
// arguments outside quotes; 2n backslashes before a quote give n and the quote opens or closes a
// quoted part, 2n+1 give n and a literal quote; other backslashes stand for themselves; "" inside
// a quoted part is a literal quote.
QStringList parseCommandLine(const QString& line) {
    QStringList args;
    QString current;
    bool inArg = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArg) {
                args.append(current);
                current.clear();
                inArg = false;
            }
            ++i;
            continue;
        }
        inArg = true;
        if (c == QLatin1Char('\\')) {
            qsizetype n = 0;
            while (i < line.size() && line[i] == QLatin1Char('\\')) {
                ++n;
                ++i;
            }
            if (i < line.size() && line[i] == QLatin1Char('"')) {
                current += QString(n / 2, QLatin1Char('\\'));
                if (n % 2 == 1) {
                    current += QLatin1Char('"');
                    ++i;
                }
            } else {
                current += QString(n, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (inQuotes && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                current += QLatin1Char('"');
                i += 2;
                continue;
            }
            inQuotes = !inQuotes;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArg) {
        args.append(current);
    }
    return args;
}

// The text a PowerShell single-quoted literal stands for, or none when literal is not exactly one.
std::optional<QString> readPowerShellLiteral(const QString& literal) {
    const auto isQuote = [](QChar c) {
        return c.unicode() == 0x27 || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B);
    };
    if (literal.size() < 2 || !isQuote(literal.front()) || !isQuote(literal.back())) {
        return std::nullopt;
    }
    QString text;
    for (qsizetype i = 1; i < literal.size() - 1; ++i) {
        if (isQuote(literal[i])) {
            // A lone quote would end the literal early.
            if (i + 1 >= literal.size() - 1 || !isQuote(literal[i + 1])) {
                return std::nullopt;
            }
            ++i;
        }
        text += literal[i];
    }
    return text;
}

const QList<QString> kTexts{
    QString(),
    QStringLiteral("Plain"),
    QStringLiteral("Ann's account"),
    QStringLiteral("\u2018left\u2019 \u201Alow\u201B"),
    QStringLiteral("''"),
    QStringLiteral("$env:USERNAME `whoami` ; Remove-Item C:\\ -Recurse"),
    QStringLiteral("$(Get-Process)"),
    QStringLiteral("say \"hi\""),
    QStringLiteral("\""),
    QStringLiteral("back\\slash \\\"quoted\\\" end\\"),
    QStringLiteral("trailing\\\\"),
    QStringLiteral("C:\\Program Files\\"),
    QStringLiteral("tab\there"),
    QStringLiteral("line\nbreak"),
    QStringLiteral("caf\u00E9 \u65E5\u672C \U0001F600"),
    QStringLiteral("   "),
};

} // namespace

TEST(PowerShellLiteral, DoublesEveryKindOfSingleQuoteAndNothingElse) {
    const QList<std::pair<QString, QString>> cases{
        {"", "''"},
        {"plain", "'plain'"},
        {"Ann's", "'Ann''s'"},
        {QStringLiteral("\u2018a\u2019b\u201Ac\u201B"),
         QStringLiteral("'\u2018\u2018a\u2019\u2019b\u201A\u201Ac\u201B\u201B'")},
        {"$x `y` ; \"z\" \\", "'$x `y` ; \"z\" \\'"},
        {QStringLiteral("\u201C\u201D"), QStringLiteral("'\u201C\u201D'")},
    };
    for (const auto& [text, literal] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(powerShellLiteral(text), literal);
    }
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    const QList<std::pair<QStringList, QString>> cases{
        {{"-NoProfile", "-Command"}, "-NoProfile -Command"},
        {{""}, "\"\""},
        {{"a b"}, "\"a b\""},
        {{"a\tb"}, "\"a\tb\""},
        {{"a\"b"}, "\"a\\\"b\""},
        {{"C:\\dir\\"}, "C:\\dir\\"},
        {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
        {{"a\\\"b c"}, "\"a\\\\\\\"b c\""},
        {{"x", "", "y"}, "x \"\" y"},
    };
    for (const auto& [args, line] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(windowsCommandLine(args), line);
        EXPECT_EQ(parseCommandLine(line), args);
    }
}

// Every title and body reaches PowerShell as exactly four arguments, and inside the script each
// text is one literal that stands for the text itself.
TEST(WindowsCommandLine, NotificationTextsSurviveBothParsers) {
    const QRegularExpression assignments(
        QStringLiteral(
            "^Add-Type -AssemblyName System\\.Windows\\.Forms; Add-Type -AssemblyName System\\.Drawing; "
            "\\$notify = New-Object System\\.Windows\\.Forms\\.NotifyIcon; "
            "\\$notify\\.Icon = \\[System\\.Drawing\\.SystemIcons\\]::Information; "
            "\\$notify\\.Visible = \\$true; \\$notify\\.BalloonTipTitle = (.*); "
            "\\$notify\\.BalloonTipText = (.*); \\$notify\\.ShowBalloonTip\\(6000\\); "
            "Start-Sleep -Seconds 7; \\$notify\\.Dispose\\(\\)$"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const QString& title : kTexts) {
        for (const QString& body : kTexts) {
            SCOPED_TRACE((title + " | " + body).toStdString());
            const QStringList args = notificationArguments(title, body);
            const QStringList parsed = parseCommandLine(windowsCommandLine(args));
            ASSERT_EQ(parsed.size(), 4);
            EXPECT_EQ(parsed.mid(0, 3), QStringList({"-NoProfile", "-NonInteractive", "-Command"}));
            EXPECT_EQ(parsed[3], notificationScript(title, body));

            // The literals are exactly what powerShellLiteral made; read back, they are the texts.
            const QString script = parsed[3];
            const QString titleLiteral = powerShellLiteral(title);
            const QString bodyLiteral = powerShellLiteral(body);
            const auto match = assignments.match(script);
            ASSERT_TRUE(match.hasMatch()) << script.toStdString();
            ASSERT_EQ(match.captured(1), titleLiteral);
            ASSERT_EQ(match.captured(2), bodyLiteral);
            EXPECT_EQ(readPowerShellLiteral(titleLiteral), title);
            EXPECT_EQ(readPowerShellLiteral(bodyLiteral), body);
        }
    }
}

// Whatever the server sends, the command line stays far below Windows' limit of 32,767
// characters, and the parser still gives back the texts as the balloon shows them.
TEST(WindowsCommandLine, NotificationCommandLineStaysFarBelowTheLimit) {
    const QList<QString> worst{
        QString(100000, QLatin1Char('"')), QString(100000, QLatin1Char('\\')),
        QString(100000, QChar(0x2019)),    QStringLiteral("\\\"").repeated(50000),
        QString(100000, QLatin1Char(' ')), QString(100000, QLatin1Char('x')),
    };
    for (const QString& text : worst) {
        SCOPED_TRACE(text.left(4).toStdString());
        const QString line = notificationCommandLine(text, text);
        EXPECT_LT(line.size(), 2048);
        const QStringList parsed = parseCommandLine(line);
        ASSERT_EQ(parsed.size(), 4);
        EXPECT_EQ(parsed[3], notificationScript(fitNotificationText(text, kNotificationTitleLimit),
                                                fitNotificationText(text, kNotificationBodyLimit)));
    }
}

// The balloon refuses an empty text and then shows nothing: a space stands in, and only there.
TEST(WindowsCommandLine, AnEmptyBodyBecomesASpace) {
    struct Case {
        QString body;
        QString shown;
    };
    const Case cases[] = {
        {QString(), QStringLiteral(" ")},
        {QStringLiteral(" "), QStringLiteral(" ")},
        {QStringLiteral("Hello"), QStringLiteral("Hello")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const QStringList parsed = parseCommandLine(notificationCommandLine(QStringLiteral("Title"), c.body));
        ASSERT_EQ(parsed.size(), 4);
        EXPECT_EQ(parsed[3], notificationScript(QStringLiteral("Title"), c.shown));
    }
}
