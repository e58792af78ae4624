#pragma once

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;
class WindowControl;

// Lets a surface of the frameless window move it, as a title bar does: a drag that starts on the
// area's empty background moves the window (unless it is full screen), and a double click there
// maximises or restores it. Controls on the area take their own presses, which never reach it;
// a control added with addControl keeps its clicks and double clicks, but a drag that starts on
// it moves the window too, and that press does not end as a click. Owned by the widget it serves.
class WindowDragArea : public QObject {
    Q_OBJECT

public:
    WindowDragArea(QWidget* area, WindowControl& window);

    void addControl(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QMouseEvent* event, bool onArea);
    bool move(QWidget* target, QMouseEvent* event);
    void toggleMaximize();

    WindowControl& m_window;
    QPoint m_pressPos;
    bool m_pressed = false;
    // A system move is under way, from its start until the button is released.
    bool m_moving = false;
};
