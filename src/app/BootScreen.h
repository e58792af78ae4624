#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class PremiumButton;
class QVBoxLayout;
class ProgressSpinner;
class WindowControl;

// Shown while the backend boots: a spinner and one status line on a centred panel. After a
// failure, "Retry" and "Quit" under the text: the frameless window has no other way out. There is
// no title bar: a drag on the background moves the window, a double click maximises it.
class BootScreen : public QWidget {
    Q_OBJECT

public:
    BootScreen(const QString& statusText, WindowControl& window, QWidget* parent = nullptr);

    // The panel follows the window's first frame; until then the screen is its background.
    void showPanel();
    void setStatusText(const QString& text);
    QString statusText() const;
    void setFailed(bool failed);
    void setOnRetry(std::function<void()> onRetry);
    void setOnQuit(std::function<void()> onQuit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_panel;
    QLabel* m_status;
    ProgressSpinner* m_spinner;
    // Made when a failure first shows them: the first frame needs neither them nor their fonts.
    void makeActions();

    QVBoxLayout* m_column;
    QWidget* m_actions = nullptr;
    PremiumButton* m_retry = nullptr;
    PremiumButton* m_quit = nullptr;
    std::function<void()> m_onRetry;
    std::function<void()> m_onQuit;
};
