// Drives the real client through every screen against a running server and saves a picture of
// each: boot, unlock, login, registration, accounts (a row selected), offline, chat, appearance,
// security; given a second client, also security with that client's long display name. The client
// talks to the server through a proxy that can refuse it for a while.
// Usage: screenshot_tour <api base url> <lock password> <username> <password> <out dir> <suffix>
//        [<username of a client with a long display name, same password>]
// The server must have the lock password set and the user with accounts and a conversation
// (tools/screenshots.sh prepares all of it). Run it in an empty working directory.
#include "app/HomeShell.h"
#include "app/SwitcherApp.h"
#include "ui/chrome/NavItem.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/controls/TextLink.h"
#include "ui/table/PremiumTable.h"

#include "support/FaultProxy.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

struct Tour {
    QString outDir;
    QString suffix;
    int failures = 0;

    void save(QWidget& window, const char* name) {
        QTest::qWait(400); // spinners, fades and pictures settle
        saveNow(window, name);
    }
    // As the window is at this moment, before any reply is handled.
    void saveNow(QWidget& window, const char* name) {
        const QString path =
            QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), suffix));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    }

    bool expect(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "tour stopped: %s\n", what);
            ++failures;
        }
        return ok;
    }
};

std::unique_ptr<SwitcherApp> startClient(const QString& url) {
    SwitcherApp::Options options;
    options.apiBaseUrl = url;
    auto app = std::make_unique<SwitcherApp>(options);
    app->resize(1200, 780);
    SwitcherApp::prepareWindow(app->windowControl());
    return app;
}

template <typename T = QWidget> T* find(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

void type(QWidget& root, const char* field, const QString& text) {
    if (auto* edit = find<PremiumTextField>(root, field)) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: %s <api base url> <lock password> <username> <password> <out dir> <suffix> "
                     "[<long-name username>]\n",
                     argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString lock = QString::fromLocal8Bit(argv[2]);
    const QString username = QString::fromLocal8Bit(argv[3]);
    const QString password = QString::fromLocal8Bit(argv[4]);
    Tour tour{QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6])};
    QDir().mkpath(tour.outDir);

    {
        // A server that takes the health check and never answers: the boot screen as it waits.
        QTcpServer silent;
        silent.listen(QHostAddress::LocalHost);
        auto booting = startClient(QStringLiteral("http://127.0.0.1:%1/api").arg(silent.serverPort()));
        tour.save(*booting, "boot");
    }

    FaultProxy proxy;
    proxy.setTarget(quint16(QUrl(url).port()));
    auto client = startClient(proxy.url());
    SwitcherApp& root = *client;
    if (!tour.expect(QTest::qWaitFor([&] { return find(root, "unlockScreen") != nullptr; }, 15000),
                     "no unlock screen")) {
        return 1;
    }
    tour.save(root, "unlock");
    type(root, "codeField", lock);
    QTest::keyClick(find(root, "codeField"), Qt::Key_Return);
    if (!tour.expect(QTest::qWaitFor([&] { return find(root, "clientAuthPage") != nullptr; }, 10000),
                     "no login page")) {
        return 1;
    }
    tour.save(root, "login");
    QTest::mouseClick(find(root, "modeLink"), Qt::LeftButton);
    type(root, "displayNameField", QStringLiteral("Ann Lee"));
    tour.save(root, "registration");
    QTest::mouseClick(find(root, "modeLink"), Qt::LeftButton);

    type(root, "usernameField", username);
    type(root, "passwordField", password);
    QTest::mouseClick(find(root, "submitButton"), Qt::LeftButton);
    auto* shell = root.findChild<HomeShell*>();
    if (!tour.expect(shell && QTest::qWaitFor([&] { return shell->profile().has_value(); }, 10000),
                     "no login")) {
        return 1;
    }
    auto* table = find<PremiumTable>(root, "accountsTable");
    if (tour.expect(table && QTest::qWaitFor([&] { return table->rowCount() > 2; }, 10000), "no accounts")) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->rowRect(2).center());
        tour.save(root, "accounts");
        // A switch on its way: both buttons busy.
        QTest::mouseClick(find(root, "switchButton"), Qt::LeftButton);
        tour.saveNow(root, "accounts-busy");
        QTest::qWait(1000);

        // The server refuses the client: after two polls the title bar says so; then it is back.
        proxy.setFault(FaultProxy::Fault::Down);
        auto* offline = find(root, "offlinePill");
        if (tour.expect(offline && QTest::qWaitFor([&] { return offline->isVisible(); }, 30000),
                        "no offline pill")) {
            tour.save(root, "offline");
        }
        proxy.setFault(FaultProxy::Fault::None);
        tour.expect(QTest::qWaitFor([&] { return offline && !offline->isVisible(); }, 30000),
                    "still offline");
    }

    shell->onSelect(2);
    QTest::qWait(1500); // the conversation and its pictures
    if (auto* field = find<PremiumTextField>(root, "messageField")) {
        QTest::keyClicks(field, QStringLiteral("Thanks! Switching to Cirrus now."));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(1000);
    }
    tour.save(root, "chat");
    shell->onSelect(3);
    tour.save(root, "appearance");
    shell->onSelect(0);
    tour.save(root, "security");
    if (argc == 8) {
        // Another client, whose display name needs most of the Security card's width.
        for (NavItem* item : root.findChildren<NavItem*>()) {
            if (item->label() == QLatin1String("Logout"))
                QTest::mouseClick(item, Qt::LeftButton);
        }
        if (tour.expect(QTest::qWaitFor([&] { return !shell->profile().has_value(); }, 10000), "no logout")) {
            type(root, "usernameField", QString::fromLocal8Bit(argv[7]));
            type(root, "passwordField", password);
            QTest::mouseClick(find(root, "submitButton"), Qt::LeftButton);
            if (tour.expect(QTest::qWaitFor([&] { return shell->profile().has_value(); }, 10000),
                            "no second login")) {
                shell->onSelect(0);
                tour.save(root, "security-long-name");
            }
        }
    }
    return tour.failures == 0 ? 0 : 1;
}
