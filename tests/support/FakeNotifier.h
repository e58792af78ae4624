#pragma once

#include "api/Failure.h"
#include "desktop/DesktopNotifier.h"

#include <QList>
#include <QString>

#include <utility>

// Records the desktop notifications it is asked to show; fails every call while failing is set.
class FakeNotifier : public DesktopNotifier {
public:
    QCoro::Task<void> show(QString title, QString body) override {
        if (failing) {
            throw SystemFailure::process(QStringLiteral("No such file or directory"),
                                         QStringLiteral("notify-send"));
        }
        shown.append({std::move(title), std::move(body)});
        co_return;
    }

    QList<std::pair<QString, QString>> shown;
    bool failing = false;
};
