#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QWidget>

#include <functional>

class HeaderIconButton;
class HeaderWindowButton;
class QLabel;
class WindowControl;
class WindowDragArea;

// The 42-pixel title bar of the frameless window: sidebar toggle, caption, window buttons. The
// whole bar, buttons included, also moves the window when dragged (on Windows the system does
// that for the empty bar, as for its own title bar).
class AppHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 42;

    AppHeader(WindowControl& window, QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setSidebarVisible(bool visible);
    void setOnToggleSidebar(std::function<void()> onToggle) { m_onToggleSidebar = std::move(onToggle); }
    // Space on the bar for a small widget (the update pill) before the window buttons.
    void setTrailingWidget(QWidget* widget);
    // A sign of the client's state (the offline pill), just before the trailing widget. It is the
    // caller's to show and hide; hidden, it takes no room.
    void setStatusWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleMaximize();

    WindowControl& m_window;
    PremiumPalette m_palette = PremiumPalette::dark();
    bool m_sidebarVisible = true;
    std::function<void()> m_onToggleSidebar;
    HeaderIconButton* m_toggle;
    HeaderWindowButton* m_minimize;
    QLabel* m_caption;
    QWidget* m_trailingSlot;
    QWidget* m_trailing = nullptr;
    QWidget* m_status = nullptr;
    WindowDragArea* m_drag;
};
