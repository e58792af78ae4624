#pragma once

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;
class WindowControl;

// Lets a screen that fills the frameless window move it as the title bar does: a drag that
// starts on the screen's empty background moves the window (unless it is full screen), and a
// double click there maximises or restores it. Controls on the screen take their own presses,
// which never reach the area. Owned by the widget it serves.
class WindowDragArea : public QObject {
    Q_OBJECT

public:
    WindowDragArea(QWidget* area, WindowControl& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QMouseEvent* event);
    bool move(QMouseEvent* event);
    void toggleMaximize();

    WindowControl& m_window;
    QPoint m_pressPos;
    bool m_pressed = false;
};
