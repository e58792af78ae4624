#pragma once

#include <QString>

class QWidget;

// One line of a PremiumSettingsCard. The card takes ownership of trailing; null leaves the box
// empty.
struct SettingsRow {
    QString label;
    QString value;
    QWidget* trailing = nullptr;
};
