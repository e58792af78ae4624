#pragma once

#include <QSize>
#include <QString>

class QWidget;

// Requests to the one top-level window. The real one talks to Qt; tests use a fake.
class WindowControl {
public:
    virtual ~WindowControl() = default;

    virtual void hideTitleBar() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void leaveFullScreen() = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void minimize() = 0;
    virtual void restore() = 0;
    // Logical pixels; the device pixel ratio travels along for platforms that want physical ones.
    virtual void setMinimumSize(QSize logical, qreal devicePixelRatio) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void showAndFocus() = 0;
    virtual void close() = 0;
    virtual void startSystemMove() = 0;
    virtual void setOpacity(qreal opacity) = 0;
    virtual qreal devicePixelRatio() const = 0;
    // Our own title bar, for window systems that handle a title bar's parts themselves: its empty
    // area and plain labels are the caption, maximizeButton is the system's maximise box, and
    // every other control on it stays ours. Null for either: none.
    virtual void setTitleBar(QWidget* bar, QWidget* maximizeButton) = 0;
};
