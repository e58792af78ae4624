#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

// Which part of the frameless window a point is, as a system frame would answer: the outer
// edges and corners resize (never while maximised or full screen), the empty title bar is the
// caption, the maximise button is the system's maximise box, the rest is the window's own.
class WindowFrameHitTest {
public:
    enum class Part {
        Client,
        Caption,
        MaximizeButton,
        Left,
        Right,
        Top,
        Bottom,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };

    explicit WindowFrameHitTest(QWidget* window);

    void setTitleBar(QWidget* bar, QWidget* maximizeButton);
    QWidget* maximizeButton() const { return m_maximize; }

    // pos in the window's logical pixels; border: the depth of the resize zones there.
    Part partAt(QPoint pos, int border) const;

private:
    Part edgeAt(QPoint pos, int border) const;
    Part titleBarPartAt(QPoint pos) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_maximize;
};
