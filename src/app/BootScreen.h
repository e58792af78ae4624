#pragma once

#include <QWidget>

class QLabel;
class ProgressSpinner;

// Shown while the backend boots: a spinner and one status line on a centred panel.
class BootScreen : public QWidget {
    Q_OBJECT

public:
    explicit BootScreen(const QString& statusText, QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_status;
    ProgressSpinner* m_spinner;
};
