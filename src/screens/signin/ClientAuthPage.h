/*
 * Declares the sign-in form, whose one set of fields is shared by login and registration, with
 * m_registerMode holding the current choice. Palette and settings come in from the shell through
 * setShellInputs(), and a ClientProfile goes out through the stored callback.
 */
#pragma once

#include "api/AppSettings.h"
#include "api/ClientProfile.h"
#include "screens/ShellPage.h"
#include "ui/colour/PremiumPalette.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class ApiClient;
class PremiumButton;
class PremiumPanel;
class PremiumTextField;
class QLabel;
class TextLink;

// Login, or registration while the server allows it. The identity the server returns goes to
// the shell through onProfile.
class ClientAuthPage : public QWidget, public ShellPage {
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 390;

    explicit ClientAuthPage(ApiClient& api, QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setSettings(const AppSettings& settings);
    // Palette and settings; the page is shown only without a profile.
    void setShellInputs(const ShellInputs& inputs) override;
    void setOnProfile(std::function<void(const ClientProfile&)> onProfile) {
        m_onProfile = std::move(onProfile);
    }

    bool registerMode() const { return m_registerMode; }
    bool busy() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A coroutine member: the page can be destroyed while it is suspended, so members may be used
    // after a co_await only once the page is known to be alive.
    QCoro::Task<void> submit();
    void toggleMode();
    void redraw();

    // Held by reference, so the client must outlive the page.
    ApiClient& m_api;
    PremiumPalette m_palette = PremiumPalette::dark();
    AppSettings m_settings = AppSettings::defaults();
    // Empty until setOnProfile() is called, and calling an empty std::function throws, so test it
    // first.
    std::function<void(const ClientProfile&)> m_onProfile;
    bool m_registerMode = false;
    bool m_busy = false;

    PremiumPanel* m_panel;
    QLabel* m_heading;
    QWidget* m_nameRow;
    PremiumTextField* m_name;
    PremiumTextField* m_username;
    PremiumTextField* m_password;
    PremiumButton* m_submit;
    TextLink* m_modeLink;
    QLabel* m_disabledNote;
};
