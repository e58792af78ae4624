#pragma once

#include <QObject>

#include <memory>

// Owns a QObject that may finish from inside one of its own signals, where it must not be deleted
// there and then: it goes once control is back in the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename T> using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;
