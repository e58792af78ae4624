#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class ApiClient;
class PremiumButton;
class PremiumPanel;
class PremiumTextField;
class QLabel;
class WindowControl;

// The app lock: a password or authenticator code, checked by the server. It fills the window
// without a title bar: a drag on the background moves the window, a double click maximises it.
class UnlockScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 420;

    UnlockScreen(ApiClient& api, WindowControl& window, QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setOnUnlocked(std::function<void()> onUnlocked) { m_onUnlocked = std::move(onUnlocked); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> unlock();
    void redraw();

    ApiClient& m_api;
    PremiumPalette m_palette = PremiumPalette::dark();
    std::function<void()> m_onUnlocked;
    bool m_busy = false;
    std::optional<QString> m_errorText;

    PremiumPanel* m_panel;
    QLabel* m_heading;
    PremiumTextField* m_code;
    QLabel* m_error;
    PremiumButton* m_button;
};
