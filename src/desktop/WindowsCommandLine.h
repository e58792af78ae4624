#pragma once

#include <QString>
#include <QStringList>

// Quoting for the programs the client starts on Windows. Pure text functions, used and tested on
// every platform.

// A PowerShell single-quoted string literal of text: inside it no variable, expression or escape
// has any effect. Every character PowerShell takes for a single quote (U+0027 and U+2018 to
// U+201B) is written twice; nothing else changes.
QString powerShellLiteral(const QString& text);

// The command line (arguments only, without the program) from which the Windows C runtime's
// parser gives back exactly args.
QString windowsCommandLine(const QStringList& args);
