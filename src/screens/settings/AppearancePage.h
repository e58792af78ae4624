#pragma once

#include "api/AppSettings.h"
#include "screens/ShellPage.h"
#include "ui/controls/WorkSurface.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ApiClient;
class PremiumSelect;
class PremiumSettingsCard;
class PremiumSlider;
class PremiumSwitch;

// Theme, window transparency, contrast and sidebar translucency, stored on the server. Every
// change is saved and then read back through the shell; the controls show the settings as the
// shell last loaded them.
//
// Saves go out one at a time, in the order made: changes made while one is on its way merge into
// one pending record with the newest value of every control changed, so a later save never
// carries an older value of a control the user already moved.
class AppearancePage : public WorkSurface, public ShellPage {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 720;
    static constexpr int kOpacityMin = 50;
    static constexpr int kOpacityMax = 100;
    static constexpr int kContrastMin = 80;
    static constexpr int kContrastMax = 140;

    explicit AppearancePage(ApiClient& api, QWidget* parent = nullptr);

    void setShellInputs(const ShellInputs& inputs) override;
    // The shell's settings reload; fails when the reload fails.
    void setOnSettingsChanged(std::function<QCoro::Task<void>()> onSettingsChanged) {
        m_onSettingsChanged = std::move(onSettingsChanged);
    }

    bool saving() const { return m_inFlight.has_value(); }

signals:
    // After each save and its reload, whatever their outcome.
    void saveFinished();

private:
    using Change = std::function<AppSettings(const AppSettings&)>;

    void change(const Change& change);
    QCoro::Task<void> saveAll();
    // What the next change builds on: the newest record the user made that the shell may not
    // have read back yet.
    const AppSettings& base() const;
    void redraw();

    ApiClient& m_api;
    std::function<QCoro::Task<void>()> m_onSettingsChanged;
    PremiumPalette m_palette = PremiumPalette::dark();
    AppSettings m_settings = AppSettings::defaults();
    std::optional<AppSettings> m_inFlight;
    std::optional<AppSettings> m_pending;
    // Saved, and not yet confirmed by a successful reload.
    std::optional<AppSettings> m_saved;

    PremiumSettingsCard* m_card;
    PremiumSelect* m_theme;
    PremiumSlider* m_opacity;
    PremiumSlider* m_contrast;
    PremiumSwitch* m_translucent;
};
