#pragma once

#include "ui/chrome/WindowControl.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class WindowsFrame;

// WindowControl for a top-level QWidget.
class QtWindowControl : public WindowControl {
public:
    explicit QtWindowControl(QWidget* window);
    ~QtWindowControl() override;

    void hideTitleBar() override;
    bool isFullScreen() const override;
    void leaveFullScreen() override;
    bool isMaximized() const override;
    void maximize() override;
    void unmaximize() override;
    bool isMinimized() const override;
    void minimize() override;
    void restore() override;
    void setMinimumSize(QSize logical, qreal devicePixelRatio) override;
    void setTitle(const QString& title) override;
    void showAndFocus() override;
    void close() override;
    void startSystemMove() override;
    void setOpacity(qreal opacity) override;
    qreal devicePixelRatio() const override;
    // On Windows the title bar's parts are named to the system; elsewhere the bar moves the window
    // by itself.
    void setTitleBar(QWidget* bar, QWidget* maximizeButton) override;

private:
    QPointer<QWidget> m_window;
#ifdef Q_OS_WIN
    std::unique_ptr<WindowsFrame> m_frame;
    QPointer<QWidget> m_titleBar;
    QPointer<QWidget> m_maximizeButton;
#endif
};
