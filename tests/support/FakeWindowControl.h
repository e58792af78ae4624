/*
 * Replaces a real window in tests, so that they can see which requests were made and in what
 * order. The logging overrides add their own name to calls and then set or return the matching
 * field, which a test may also set beforehand to fake a state. State queries such as isMaximized()
 * are logged too, so they count when the whole list is compared.
 */
#pragma once

#include "ui/chrome/WindowControl.h"

#include <QSize>
#include <QString>
#include <QStringList>

// Records every window request and keeps the window's state in plain fields.
class FakeWindowControl : public WindowControl {
public:
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    bool frameless = false;
    bool shown = false;
    bool closed = false;
    // Stays an invalid size until setMinimumSize() is called, which tells a missing call from a
    // real value.
    QSize minimumSize;
    qreal minimumSizeRatio = 0;
    QString title;
    qreal opacity = 1.0;
    qreal ratio = 1.5;
    int moves = 0;
    QStringList calls;

    void hideTitleBar() override { log("hideTitleBar"), frameless = true; }
    // The comma operator logs first and then returns the field.
    bool isFullScreen() const override { return log("isFullScreen"), fullScreen; }
    void leaveFullScreen() override { log("leaveFullScreen"), fullScreen = false; }
    bool isMaximized() const override { return log("isMaximized"), maximized; }
    void maximize() override { log("maximize"), maximized = true; }
    void unmaximize() override { log("unmaximize"), maximized = false; }
    bool isMinimized() const override { return log("isMinimized"), minimized; }
    void minimize() override { log("minimize"), minimized = true; }
    // Undoes minimizing alone; maximized keeps its value.
    void restore() override { log("restore"), minimized = false; }
    void setMinimumSize(QSize logical, qreal devicePixelRatio) override {
        log("setMinimumSize");
        minimumSize = logical;
        minimumSizeRatio = devicePixelRatio;
    }
    void setTitle(const QString& text) override { log("setTitle"), title = text; }
    void showAndFocus() override { log("showAndFocus"), shown = true; }
    void close() override { log("close"), closed = true; }
    void startSystemMove() override { log("startSystemMove"), ++moves; }
    void setOpacity(qreal value) override { log("setOpacity"), opacity = value; }
    // Leaves no entry in calls, unlike the other queries.
    qreal devicePixelRatio() const override { return ratio; }
    // Not a request to the window, so not among the calls.
    void setTitleBar(QWidget* bar, QWidget* maximize) override {
        titleBar = bar;
        maximizeButton = maximize;
    }
    QWidget* titleBar = nullptr;
    QWidget* maximizeButton = nullptr;

private:
    // The const queries must log as well, hence the cast. It is valid as long as the fake itself
    // is not declared const.
    void log(const char* call) const { const_cast<QStringList&>(calls).append(QString::fromLatin1(call)); }
};
