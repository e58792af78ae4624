// Renders the shared controls in both palettes to PNG files, for looking at them.
// Usage: controls_gallery <output directory>

#include "api/AccountInfo.h"
#include "ui/controls/ActionPanel.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumPill.h"
#include "ui/controls/PremiumSelect.h"
#include "ui/controls/PremiumSettingsCard.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/controls/WorkSurface.h"
#include "ui/table/AccountNameCell.h"
#include "ui/table/LimitCell.h"
#include "ui/table/PremiumTable.h"
#include "ui/theme/ThemeScope.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Makes a sample account. A missing limit reads "Unknown"; a given one is printed as it is, so 10
// gives "10% left" and -5 gives "-5% left". Inactive accounts get the long plan name, which puts a
// wide pill in most rows.
AccountInfo account(const QString& name, std::optional<qint64> limit, bool active) {
    AccountInfo a;
    a.name = name;
    a.email = name.toLower() + QStringLiteral("@example.com");
    a.plan = active ? QStringLiteral("Pro") : QStringLiteral("Team plan with a long name");
    a.limitPercent = limit;
    a.limitText = limit ? QStringLiteral("%1% left").arg(*limit) : QStringLiteral("Unknown");
    a.active = active;
    return a;
}

// Paints the widget and its children into a pixmap as they are at this moment, so callers first
// bring the widget into the wanted state. The file's suffix picks the format.
void save(QWidget* widget, const QString& path) {
    widget->grab().save(path);
}

// Renders nine files for one palette. The same table is taken through its states in turn (sample
// rows, pressed, many rows, scrolled to the end, empty), so moving a step changes what the later
// shots show.
void renderPalette(const PremiumPalette& palette, const QDir& out) {
    // The tag is all that keeps the two palettes' files apart, so the palettes' names must differ.
    const QString tag = palette.name;
    ThemeScope scope(buildTheme(palette));
    scope.resize(1200, 780);
    // Made without a parent, like most widgets here; adding it to the layout makes it a child of
    // scope, which lives on the stack and deletes it at the end.
    auto* surface = new WorkSurface;
    surface->setTitle(QStringLiteral("Accounts"));
    surface->setSubtitle(QStringLiteral("Switch only between accounts assigned by the admin."));
    surface->setPremiumPalette(palette);
    auto* scopeLayout = new QVBoxLayout(&scope);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->addWidget(surface);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto* table = new PremiumTable(palette);
    table->setObjectName(QStringLiteral("accountsTable"));
    table->setColumns({QStringLiteral("Account"), QStringLiteral("Email"), QStringLiteral("Plan"),
                       QStringLiteral("Remaining")});
    QList<PremiumRow> rows;
    // The limits cover full, middling, neighbouring low values (1 and 2, 10 and 11), a negative
    // one and a missing one, and one name is too long for its column. The order matters: the
    // single cells and the mouse steps below pick accounts by index.
    const QList<AccountInfo> accounts{
        account(QStringLiteral("Alpha"), 100, true),
        account(QStringLiteral("Bravo with a very long account name that cannot fit"), 10, false),
        account(QStringLiteral("Charlie"), 1, false),
        account(QStringLiteral("Delta"), std::nullopt, false),
        account(QStringLiteral("Echo"), 55, true),
        account(QStringLiteral("Foxtrot"), -5, false),
        account(QStringLiteral("Golf"), 2, false),
        account(QStringLiteral("Hotel"), 11, false),
        account(QStringLiteral("India"), 70, false),
    };
    for (int i = 0; i < accounts.size(); ++i) {
        const AccountInfo& a = accounts[i];
        // The cells follow the order of the four columns set above. The last value is true for one
        // row only, Bravo, so that its look can be compared with its neighbours'.
        rows.append(PremiumRow{{TableCell::accountName(a), TableCell::text(a.email),
                                TableCell::pill(a.plan, qColor(palette.accentAlt)), TableCell::limit(a)},
                               [] {},
                               i == 1});
    }
    table->setRows(rows);
    // The stretch gives the table all the width left over by the fixed 310 of the column beside it
    // and the spacing of 18.
    row->addWidget(table, 1);

    auto* column = new QWidget;
    column->setFixedWidth(310);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    auto* actions = new ActionPanel(palette);
    auto* switchButton = new PremiumButton;
    switchButton->setObjectName(QStringLiteral("switchButton"));
    switchButton->setIcon(QStringLiteral("swap_horiz"));
    switchButton->setLabel(QStringLiteral("Switch Account"));
    // An empty action still counts as one. The three buttons differ in this: one with an action,
    // one with an action but busy, and one that is never given any.
    switchButton->setOnPressed([] {});
    auto* refreshButton = new PremiumButton;
    refreshButton->setIcon(QStringLiteral("refresh"));
    refreshButton->setLabel(QStringLiteral("Refresh"));
    refreshButton->setOnPressed([] {});
    refreshButton->setBusy(true);
    auto* disabledButton = new PremiumButton;
    disabledButton->setIcon(QStringLiteral("block"));
    disabledButton->setLabel(QStringLiteral("Disabled without an action and a long label"));
    actions->setActions({switchButton, refreshButton, disabledButton});
    columnLayout->addWidget(actions);

    auto* field = new PremiumTextField;
    field->setIcon(QStringLiteral("person"));
    field->setHint(QStringLiteral("Username"));
    columnLayout->addWidget(field);
    auto* password = new PremiumTextField;
    password->setIcon(QStringLiteral("key"));
    password->setHint(QStringLiteral("Password"));
    password->setObscure(true);
    password->setText(QStringLiteral("secret"));
    columnLayout->addWidget(password);
    auto* focused = new PremiumTextField;
    focused->setIcon(QStringLiteral("badge"));
    focused->setText(QStringLiteral("Focused field"));
    columnLayout->addWidget(focused);

    auto* select = new PremiumSelect;
    select->setOptions({QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("system")});
    // Only the label is changed: the option stays "dark" and is shown as "DARK", so setValue is
    // given the option and not the label.
    select->setLabelOf([](const QString& o) { return o.toUpper(); });
    select->setValue(QStringLiteral("dark"));
    columnLayout->addWidget(select);

    auto* cells = new QWidget;
    auto* cellsLayout = new QHBoxLayout(cells);
    auto* nameCell = new AccountNameCell;
    // Alpha, active and at 100. The limit cell below takes Charlie, at 1. Both show the cell
    // widgets on their own, outside the table.
    nameCell->setAccount(accounts[0]);
    auto* limitCell = new LimitCell;
    limitCell->setAccount(accounts[2]);
    auto* pill = new PremiumPill;
    pill->setLabel(QStringLiteral("Pro"));
    pill->setColor(qColor(palette.warning));
    cellsLayout->addWidget(nameCell);
    cellsLayout->addWidget(limitCell);
    cellsLayout->addWidget(pill);
    columnLayout->addWidget(cells);
    // Takes up the spare height, so the controls above keep their own heights at the top of the
    // column.
    columnLayout->addStretch(1);
    row->addWidget(column);
    surface->setContent(content);

    scope.show();
    // A window that is not exposed in time brings only a warning; the shots are still taken, since
    // grab() paints the widgets itself.
    if (!QTest::qWaitForWindowExposed(&scope))
        qWarning("window not exposed");
    // Given before the wait, so that the change of focus is painted by the time of the page shot.
    focused->setFocus();
    // Lets the busy button's spinner turn a little.
    QTest::qWait(400);
    save(&scope, out.filePath(QStringLiteral("page-%1.png").arg(tag)));
    save(table, out.filePath(QStringLiteral("table-%1.png").arg(tag)));
    save(actions, out.filePath(QStringLiteral("actions-%1.png").arg(tag)));

    // Hover and press on a row.
    QTest::mouseMove(table->viewport(), table->rowRect(3).center());
    // Pressed without a release, so the row is still held down when the shot is taken. The pointer
    // was moved over index 3, Delta, and the press is on index 4, Echo. The rectangles are used as
    // positions in the viewport, which is why the events go there and not to the table.
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, table->rowRect(4).center());
    QCoreApplication::processEvents();
    save(table, out.filePath(QStringLiteral("table-pressed-%1.png").arg(tag)));
    // Ends the press before the rows are replaced. The sample rows carry an empty action, so a
    // completed click has no effect of its own.
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, table->rowRect(4).center());

    // Scrolled to the end.
    QList<PremiumRow> many;
    for (int i = 0; i < 200; ++i) {
        // The limits run through 0 to 19 and every seventh account is active: i = 27 gives "7%
        // left", inactive, with the row's last value true because 27 is odd.
        const AccountInfo a = account(QStringLiteral("Account %1").arg(i), i % 20, i % 7 == 0);
        many.append(PremiumRow{{TableCell::accountName(a), TableCell::text(a.email),
                                TableCell::pill(a.plan, qColor(palette.accentAlt)), TableCell::limit(a)},
                               {},
                               i % 2 == 1});
    }
    table->setRows(many);
    // Lets posted layout and repaint events through before the shot, and before the scroll bar's
    // maximum is read below, so that it reflects the 200 rows.
    QCoreApplication::processEvents();
    save(table, out.filePath(QStringLiteral("table-many-%1.png").arg(tag)));
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    save(table, out.filePath(QStringLiteral("table-end-%1.png").arg(tag)));
    // The rows are taken away while the table is scrolled to its end, so this shot also covers the
    // return from a long list to none.
    table->setRows({});
    QCoreApplication::processEvents();
    save(table, out.filePath(QStringLiteral("table-empty-%1.png").arg(tag)));

    // The settings card of the appearance page, and an empty one.
    ThemeScope cardScope(buildTheme(palette));
    // Wide enough for the cards: 820 less the two side margins of 40 leaves 740 for a fixed width
    // of 720.
    cardScope.resize(820, 420);
    auto* cardLayout = new QVBoxLayout(&cardScope);
    cardLayout->setContentsMargins(40, 30, 40, 30);
    auto* card = new PremiumSettingsCard(palette);
    card->setFixedWidth(720);
    auto* theme = new PremiumSelect;
    theme->setOptions({QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("system")});
    theme->setLabelOf([](const QString& o) { return o.toUpper(); });
    theme->setValue(QStringLiteral("light"));
    auto* opacity = new QSlider(Qt::Horizontal);
    opacity->setRange(50, 100);
    opacity->setValue(94);
    auto* sidebar = new QCheckBox;
    sidebar->setChecked(true);
    // Each row is a title, the value as text, and the control. The texts are written by hand and
    // have to be kept in step with the controls: "94%" with the slider's 94, "On" with the checked
    // box. Contrast has no control, to show a row of text alone.
    card->setRows({{QStringLiteral("Theme"), QStringLiteral("light"), theme},
                   {QStringLiteral("Window transparency"), QStringLiteral("94%"), opacity},
                   {QStringLiteral("Contrast"), QStringLiteral("100%"), nullptr},
                   {QStringLiteral("Translucent sidebar"), QStringLiteral("On"), sidebar}});
    cardLayout->addWidget(card);
    // Never given rows, so it shows how the card looks with nothing in it.
    auto* empty = new PremiumSettingsCard(palette);
    empty->setFixedWidth(720);
    cardLayout->addWidget(empty);
    cardLayout->addStretch(1);
    cardScope.show();
    if (!QTest::qWaitForWindowExposed(&cardScope))
        qWarning("window not exposed");
    QCoreApplication::processEvents();
    save(&cardScope, out.filePath(QStringLiteral("card-%1.png").arg(tag)));

    // The open select's menu.
    theme->showPopup();
    QCoreApplication::processEvents();
    // An open combo box menu is a top-level window of its own and would not appear in a grab of
    // cardScope, so the shot is taken of the window that holds the view.
    QWidget* popup = theme->view()->window();
    save(popup, out.filePath(QStringLiteral("select-menu-%1.png").arg(tag)));
    // Closed before the function ends and cardScope deletes the select along with its menu.
    theme->hidePopup();
}

} // namespace

// Leaves the platform to Qt and the environment, unlike the chat gallery, so a machine without a
// display needs QT_QPA_PLATFORM=offscreen set by the caller.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // Relative to out itself, so this makes the output directory with any missing parents; saving
    // a pixmap would not.
    out.mkpath(QStringLiteral("."));
    renderPalette(PremiumPalette::dark(), out);
    renderPalette(PremiumPalette::light(), out);
    return 0;
}
