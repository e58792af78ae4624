#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>

// Thin invisible strips along the edges and corners of a frameless window that resize it
// through the window system, as the system frame would.
class WindowEdgeGrips : public QObject {
    Q_OBJECT

public:
    static constexpr int kThickness = 5;

    explicit WindowEdgeGrips(QWidget* window);

    // Grips for tests: left, right, top, bottom, then the four corners.
    QList<QWidget*> grips() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutGrips();

    QPointer<QWidget> m_window;
    std::array<QWidget*, 8> m_grips{};
};
