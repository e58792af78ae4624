#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class PremiumButton;
class ProgressSpinner;

// Shown while the backend boots: a spinner and one status line on a centred panel. After a
// failure, "Retry" and "Quit" under the text: the frameless window has no other way out.
class BootScreen : public QWidget {
    Q_OBJECT

public:
    explicit BootScreen(const QString& statusText, QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    QString statusText() const;
    void setFailed(bool failed);
    void setOnRetry(std::function<void()> onRetry);
    void setOnQuit(std::function<void()> onQuit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_status;
    ProgressSpinner* m_spinner;
    QWidget* m_actions;
    PremiumButton* m_retry;
    PremiumButton* m_quit;
};
