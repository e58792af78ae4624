#pragma once

#include <QString>

#include <exception>

// The text shown to the user for a failure: the client's "Exception: " prefix removed, and the
// server's wrong-credential messages worded for people.
QString friendlyError(const QString& failureText);
QString friendlyError(const std::exception& error);
