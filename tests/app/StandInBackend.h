#pragma once

#include "support/TempTree.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

// Puts the stand-in backend program at a path inside the tree. It is built beside the tests.
inline QString writeStandInBackend(const TempTree& tree, const QString& relative) {
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/" TARVIK_STAND_IN_BACKEND);
    QFile program(source);
    if (!program.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no stand-in backend at " << source.toStdString();
        return {};
    }
    return tree.write(relative, program.readAll(), true);
}
