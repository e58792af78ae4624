#pragma once

#include "api/Failure.h"
#include "support/TaskOutcome.h"

#include <QString>

// Runs a task to its end; its failure comes back as a Failure with the same text form.
template <typename T> T awaitTask(QCoro::Task<T> task) {
    TaskOutcome<T> outcome = outcomeOf(std::move(task));
    if (const QString* failure = std::get_if<1>(&outcome)) {
        throw Failure(*failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(std::get<0>(outcome));
    }
}

// The failure text of a task, or an empty text when it succeeds.
template <typename T> QString failureTextOf(QCoro::Task<T> task) {
    return failureOf(std::move(task)).value_or(QString());
}
