#pragma once

#include "ui/colour/SystemAppearance.h"

// The system's light/dark preference as Qt reports it: the colour-scheme query where Qt has one,
// else (on Windows) the user's app theme setting, else the lightness of the platform palette.
class QtSystemAppearance : public SystemAppearance {
public:
    bool prefersLight() const override;
};
