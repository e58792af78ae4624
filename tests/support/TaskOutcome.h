#pragma once

#include "api/Failure.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

// QCoro 0.8's waitFor() never returns when the task fails; these run a task to its end and give
// its value or the text form of its failure.

template <typename T> using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T> using TaskOutcome = std::variant<TaskValue<T>, QString>;

template <typename T>
QCoro::Task<void> settleTask(QCoro::Task<T> task, std::optional<TaskOutcome<T>>& outcome, QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.emplace(std::monostate{});
        } else {
            outcome.emplace(std::in_place_index<0>, co_await std::move(task));
        }
    } catch (const std::exception& e) {
        outcome.emplace(std::in_place_index<1>, failureText(e));
    }
    loop.quit();
}

template <typename T> TaskOutcome<T> outcomeOf(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::optional<TaskOutcome<T>> outcome;
    settleTask(std::move(task), outcome, loop);
    if (!outcome) {
        loop.exec();
    }
    return std::move(*outcome);
}

// The text form of the task's failure; none when it succeeded.
template <typename T> std::optional<QString> failureOf(QCoro::Task<T>&& task) {
    TaskOutcome<T> outcome = outcomeOf(std::move(task));
    if (const QString* failure = std::get_if<1>(&outcome)) {
        return *failure;
    }
    return std::nullopt;
}
