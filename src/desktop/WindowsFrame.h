#pragma once

#include "desktop/WindowFrameHitTest.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Windows only. A frameless window that stays a Windows window: it gets back its sizing frame,
// caption and minimise/maximise boxes, with no frame drawn (WM_NCCALCSIZE) and our title bar's
// parts named to the system (WM_NCHITTEST). Snapping, Win+Arrow, the snap layouts over the
// maximise button, the system menu, the shadow and the animations then come from Windows; a
// maximised window keeps to its monitor's work area.
class WindowsFrame : public QObject, public QAbstractNativeEventFilter {
public:
    explicit WindowsFrame(QWidget* window);
    ~WindowsFrame() override;

    void setTitleBar(QWidget* bar, QWidget* maximizeButton);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFrame();
    void setMaximizeHovered(bool hovered);

    QPointer<QWidget> m_window;
    WindowFrameHitTest m_hitTest;
    bool m_maximizeHovered = false;
    bool m_maximizePressed = false;
};
