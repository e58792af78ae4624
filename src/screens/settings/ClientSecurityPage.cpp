/*
 * Shows the profile's display name and username, with a fixed access line, in one card. The
 * constructor builds the card and fills it through setShellInputs(), which replaces the rows
 * whenever the shell passes new inputs.
 */
#include "screens/settings/ClientSecurityPage.h"

#include "ui/controls/PremiumSettingsCard.h"

#include <QVBoxLayout>

ClientSecurityPage::ClientSecurityPage(QWidget* parent)
    : WorkSurface(parent) {
    setObjectName(QStringLiteral("securityPage"));
    setTitle(QStringLiteral("Security"));
    setSubtitle(QStringLiteral("Your login is protected with a unique username and password."));

    // The card at the top left, 620 wide; the rest of the page stays empty.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_card = new PremiumSettingsCard;
    m_card->setObjectName(QStringLiteral("securityCard"));
    m_card->setFixedWidth(kCardWidth);
    column->addWidget(m_card, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    setContent(content);
    // Gives the card its rows and palette before the shell sends anything; m_card must already
    // exist.
    setShellInputs({});
}

void ClientSecurityPage::setShellInputs(const ShellInputs& inputs) {
    setPremiumPalette(inputs.palette);
    m_card->setPremiumPalette(inputs.palette);
    // Without a profile, a default ClientProfile supplies the name and username. The nullptr in
    // each row stands where AppearancePage passes a control.
    const ClientProfile profile = inputs.profile.value_or(ClientProfile{});
    m_card->setRows({
        {QStringLiteral("Display name"), profile.name, nullptr},
        {QStringLiteral("Username"), profile.username, nullptr},
        {QStringLiteral("Access"), QStringLiteral("Server controlled"), nullptr},
    });
}
