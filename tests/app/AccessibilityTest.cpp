// Every screen, as a screen reader and a keyboard user meet it: each interactive control has a
// name and a role, and Tab goes through the controls in the order the eye reads them.
#include "api/ApiClient.h"
#include "app/HomeShell.h"
#include "app/SwitcherApp.h"
#include "ui/colour/SystemAppearance.h"
#include "ui/controls/TextLink.h"

#include "support/FakeNotifier.h"
#include "support/FakeWindowControl.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"
#include "support/TempTree.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Response = RawHttpResponder::Response;

bool isInteractive(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget);
}

QString describe(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
}

// Walks the accessible tree; returns a line for every interactive control it cannot name.
void walk(QAccessibleInterface* node, QStringList& problems, QSet<const QWidget*>& seen) {
    if (!node || !node->isValid()) {
        return;
    }
    if (auto* widget = qobject_cast<const QWidget*>(node->object()); widget && widget->isVisible()) {
        seen.insert(widget);
        if (isInteractive(widget)) {
            const QAccessible::Role role = node->role();
            if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane) {
                problems.append(describe(widget) + " has no useful role");
            }
            if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                problems.append(describe(widget) + " has no name");
            }
        }
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), problems, seen);
    }
}

// A table's own parts (its scroll bars and headers) are reached through the table.
bool insideItemView(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(up)) {
            return true;
        }
    }
    return false;
}

// The regions a reader goes through in turn: the title bar, the sidebar, the page.
int region(const QWidget* widget, const QWidget* root) {
    const QPoint at = widget->mapTo(root, QPoint(0, 0));
    if (at.y() < 42) {
        return 0;
    }
    const auto* rail = root->findChild<QWidget*>(QStringLiteral("navigationRail"));
    if (rail && rail->isVisible() && rail->isAncestorOf(widget)) {
        return 1;
    }
    return 2;
}

// Checks one screen: names and roles, and the Tab order.
void checkScreen(QWidget* root, const char* screen) {
    SCOPED_TRACE(screen);
    QTest::qWait(50);
    QStringList problems;
    QSet<const QWidget*> reachable;
    walk(QAccessible::queryAccessibleInterface(root), problems, reachable);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();

    // Tab from the top: every control that takes the focus, in reading order.
    QList<QWidget*> chain;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && root->isAncestorOf(w)) {
            chain.append(w);
        }
    }
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (isInteractive(widget) && widget->isVisible() && widget->isEnabled() && !insideItemView(widget) &&
            !chain.contains(widget)) {
            ADD_FAILURE() << describe(widget).toStdString() << " cannot be reached with Tab";
        }
    }
    for (int i = 1; i < chain.size(); ++i) {
        const QWidget* a = chain[i - 1];
        const QWidget* b = chain[i];
        const int ra = region(a, root);
        const int rb = region(b, root);
        const QPoint pa = a->mapTo(root, QPoint(0, 0));
        const QPoint pb = b->mapTo(root, QPoint(0, 0));
        // Within a region: rows top to bottom, and left to right within a row.
        const bool sameRow = std::abs(pa.y() - pb.y()) <= std::min(a->height(), b->height()) / 2;
        const bool inOrder = ra < rb || (ra == rb && (sameRow ? pa.x() <= pb.x() : pa.y() < pb.y()));
        EXPECT_TRUE(inOrder) << "Tab goes from " << describe(a).toStdString() << " to "
                             << describe(b).toStdString();
    }
}

class DarkAppearance : public SystemAppearance {
public:
    bool prefersLight() const override { return false; }
};

} // namespace

TEST(Accessibility, EveryScreenNamesItsControlsAndTabsInReadingOrder) {
    QAccessible::setActive(true);
    {
        // Boot, failed: its two buttons.
        TempTree empty;
        ScopedWorkingDirectory cwd(empty.root());
        SwitcherApp::Options options;
        options.apiBaseUrl = RawHttpResponder::unreachableUrl();
        options.health = ApiClient::HealthTiming{450ms, 1, 1ms};
        options.fallbackWorkspaceRoot = empty.path("none");
        options.trayIcon = nullptr;
        SwitcherApp app(options, std::make_unique<FakeWindowControl>());
        app.resize(1200, 780);
        QSignalSpy booted(&app, &SwitcherApp::bootFinished);
        app.show();
        ASSERT_TRUE(booted.wait(5000));
        checkScreen(&app, "boot failed");
    }

    RawHttpResponder server;
    bool locked = true;
    server.setHandler([&](const RawHttpResponder::Request& request) {
        if (request.target == "/api/settings") {
            return Response::json(200, locked ? R"({"passwordEnabled":true})" : "{}");
        }
        if (request.target.startsWith("/api/client/accounts")) {
            return Response::json(200, R"([{"name":"Work","active":true},{"name":"Home"}])");
        }
        if (request.target.startsWith("/api/client/status")) {
            return Response::json(200, R"({"active":true})");
        }
        if (request.target == "/api/version") {
            return Response::json(200, R"({"version":"2.0.0","installerUrl":"https://example.com/a.exe"})");
        }
        return Response::json(200, "[]");
    });
    TempTree tree;
    ScopedWorkingDirectory cwd(tree.root());
    FakeWindowControl window;
    ApiClient api(server.url());
    HomeShell::Options options;
    options.appearance = std::make_shared<DarkAppearance>();
    options.notifier = std::make_shared<FakeNotifier>();
    HomeShell shell(api, window, options);
    shell.resize(1200, 780);
    shell.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.settingsLoaded(); }, 5000));
    checkScreen(&shell, "unlock");

    locked = false;
    shell.onUnlocked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.currentPage() != nullptr; }, 5000));
    QTest::qWait(100);
    checkScreen(&shell, "login");
    QTest::mouseClick(shell.findChild<TextLink*>(QStringLiteral("modeLink")), Qt::LeftButton);
    checkScreen(&shell, "registration");

    shell.onProfile(ClientProfile{7, "Ann", "ann"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.selectedIndex() == 1; }, 5000));
    QTest::qWait(200);
    const char* pages[] = {"security", "accounts", "chat", "appearance"};
    for (int index : {1, 2, 3, 0}) {
        shell.onSelect(index);
        QTest::qWait(200);
        checkScreen(&shell, pages[index]);
    }
}
