#pragma once

#include "screens/ShellPage.h"
#include "ui/controls/WorkSurface.h"

class PremiumSettingsCard;

// Who is logged in, and that access is the server's to govern. No controls, no requests.
class ClientSecurityPage : public WorkSurface, public ShellPage {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 620;

    explicit ClientSecurityPage(QWidget* parent = nullptr);

    void setShellInputs(const ShellInputs& inputs) override;

private:
    PremiumSettingsCard* m_card;
};
