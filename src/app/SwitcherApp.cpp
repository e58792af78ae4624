#include "app/SwitcherApp.h"

#include "api/Detached.h"
#include "api/Failure.h"
#include "app/BootScreen.h"
#include "app/HomeShell.h"
#include "app/TrayController.h"
#include "desktop/DesktopNotifier.h"
#include "desktop/QtWindowControl.h"
#include "ui/chrome/QtTrayIcon.h"
#include "ui/chrome/WindowControl.h"
#include "ui/chrome/WindowEdgeGrips.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QStackedLayout>
#include <QTimer>

#include <chrono>

namespace {
// How long a shown window may go unpainted before it boots anyway.
constexpr std::chrono::milliseconds kUnpaintedBootDelay{500};
} // namespace

SwitcherApp::SwitcherApp(Options options, std::unique_ptr<WindowControl> window, QWidget* parent)
    : ThemeScope(parent)
    , m_api(options.apiBaseUrl, options.health)
    , m_launcher(m_api, options.fallbackWorkspaceRoot)
    , m_window(window ? std::move(window) : std::make_unique<QtWindowControl>(this))
    , m_shellOptions(std::move(options.shell))
    , m_trayIcon(std::move(options.trayIcon)) {
    // The pages and the tray notify through the same notifier.
    if (!m_shellOptions.notifier) {
        m_shellOptions.notifier = std::make_shared<DesktopNotifier>();
    }
    setObjectName(QStringLiteral("switcherApp"));
    // A new scope carries the dark theme, which the root keeps whatever the server says.
    if (!parent) {
        // Frameless: the edges resize the window as the system frame would.
        new WindowEdgeGrips(this);
    }
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    redraw();
}

std::unique_ptr<TrayIcon> SwitcherAppOptions::defaultTrayIcon() {
    return QtTrayIcon::available() ? std::make_unique<QtTrayIcon>() : nullptr;
}

SwitcherApp::~SwitcherApp() {
    // The tray and the screens hold references to the client and the window control, which are
    // members and would otherwise go first.
    delete m_tray.data();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // Calls still running end now, while this is whole; the start-up sequence sees m_closing,
    // and the launcher starts no backend on the way out.
    m_closing = true;
    m_launcher.close();
    m_api.close();
}

TrayController* SwitcherApp::tray() const {
    return m_tray.data();
}

QSize SwitcherApp::minimumSizeOn(const QRect& available) {
    return kMinimumSize.boundedTo(available.size());
}

QRect SwitcherApp::initialGeometry(const QRect& available) {
    QRect geometry(QPoint(), kDesignedSize.boundedTo(available.size()).expandedTo(minimumSizeOn(available)));
    geometry.moveCenter(available.center());
    return geometry;
}

void SwitcherApp::prepareWindow(WindowControl& window, QSize minimumSize) {
    window.hideTitleBar();
    if (window.isFullScreen()) {
        window.leaveFullScreen();
    }
    if (window.isMaximized()) {
        window.unmaximize();
    }
    if (window.isMinimized()) {
        window.restore();
    }
    window.setMinimumSize(minimumSize, window.devicePixelRatio());
    window.setTitle(QStringLiteral("Tarvik Client"));
    window.showAndFocus();
}

bool SwitcherApp::event(QEvent* event) {
    // The boot begins once the window is on screen: its first request sets up the network
    // stack, which would otherwise delay the first frame. A window shown but never painted
    // (covered, or on a display that is off) boots all the same, a moment later.
    if (event->type() == QEvent::Paint) {
        startBoot();
    } else if (event->type() == QEvent::Show && !m_bootStarted) {
        QTimer::singleShot(kUnpaintedBootDelay, this, [this] { startBoot(); });
    }
    return ThemeScope::event(event);
}

void SwitcherApp::startBoot() {
    if (m_bootStarted) {
        return;
    }
    m_bootStarted = true;
    // Queued, so that it follows this frame.
    QTimer::singleShot(0, this, [this] {
        if (m_bootScreen) {
            m_bootScreen->showPanel();
        }
        emit firstFrameShown();
        startDetached(boot());
    });
}

QCoro::Task<void> SwitcherApp::boot() {
    const QPointer self(this);
    const auto gone = [&] { return !self || m_closing; };
    m_booting = true;
    try {
        co_await m_launcher.startBackend();
        if (gone()) {
            co_return;
        }
        co_await m_api.waitUntilReady();
        if (gone()) {
            co_return;
        }
        m_ready = true;
    } catch (const std::exception& error) {
        if (gone()) {
            co_return;
        }
        m_statusText = failureText(error);
    }
    m_booting = false;
    redraw();
    emit bootFinished();
}

void SwitcherApp::retry() {
    if (m_booting || m_ready) {
        return;
    }
    m_statusText = QStringLiteral("Starting backend");
    startDetached(boot());
    redraw();
}

void SwitcherApp::redraw() {
    if (m_ready) {
        if (!m_shell) {
            m_shell = new HomeShell(m_api, *m_window, m_shellOptions, this);
            if (std::unique_ptr<TrayIcon> icon = m_trayIcon ? m_trayIcon() : nullptr) {
                m_tray = new TrayController(m_api, *m_shell, *m_window, m_shellOptions.notifier,
                                            std::move(icon), this);
            }
            m_stack->addWidget(m_shell);
            m_stack->setCurrentWidget(m_shell);
            if (m_bootScreen) {
                m_bootScreen->deleteLater();
            }
        }
        return;
    }
    if (!m_bootScreen) {
        m_bootScreen = new BootScreen(m_statusText, *m_window, this);
        m_bootScreen->setOnRetry([this] { retry(); });
        m_bootScreen->setOnQuit([this] { m_window->close(); });
        m_stack->addWidget(m_bootScreen);
    }
    m_bootScreen->setStatusText(m_statusText);
    m_bootScreen->setFailed(!m_booting && m_bootStarted);
}
