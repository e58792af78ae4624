#pragma once

#include "ui/chrome/WindowControl.h"

#include <QPointer>
#include <QWidget>

// WindowControl for a top-level QWidget.
class QtWindowControl : public WindowControl {
public:
    explicit QtWindowControl(QWidget* window);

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

private:
    QPointer<QWidget> m_window;
};
