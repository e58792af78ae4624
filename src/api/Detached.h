#pragma once

#include <QCoro/QCoroTask>

// Starts a task without waiting for it; whatever it fails with goes nowhere, on purpose.
template <typename T> QCoro::Task<> startDetached(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
    }
}
