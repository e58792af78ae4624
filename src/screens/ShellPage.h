#pragma once

#include "api/AppSettings.h"
#include "api/ClientProfile.h"
#include "ui/colour/PremiumPalette.h"

#include <optional>

// What the home shell hands the page it shows, anew at every redraw.
struct ShellInputs {
    PremiumPalette palette = PremiumPalette::dark();
    AppSettings settings = AppSettings::defaults();
    std::optional<ClientProfile> profile;
    bool accountsPageSelected = false;
};

// A page of the shell's content area. It keeps only its own screen state: what the client
// shares comes in through setShellInputs, at every redraw of the shell, so a page shown across a
// settings reload sees the identity and settings as they are now.
class ShellPage {
public:
    virtual ~ShellPage() = default;
    virtual void setShellInputs(const ShellInputs& inputs) = 0;
};
