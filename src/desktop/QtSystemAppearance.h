#pragma once

#include "ui/colour/SystemAppearance.h"

#include <QString>

// The system's light/dark preference as Qt reports it: the colour-scheme query where Qt has one,
// else (on Windows) the user's app theme setting, else the lightness of the platform palette.
class QtSystemAppearance : public SystemAppearance {
public:
    // Where Windows keeps the user's app theme setting (the value AppsUseLightTheme).
    static inline const QString kPersonalizeKey = QStringLiteral(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");

    // Tests read the setting from a key of their own.
    explicit QtSystemAppearance(QString personalizeKey = kPersonalizeKey);

    bool prefersLight() const override;

private:
    [[maybe_unused]] QString m_personalizeKey; // read on Windows only
};
