/*
 * Edits four appearance settings and saves them one record at a time. Each control's handler calls
 * change(), which applies the edit to base() and leaves the result in m_pending; saveAll() moves
 * it to m_inFlight, sends it, runs the shell's reload and loops while more edits have gathered.
 * The controls are drawn from m_settings, which setShellInputs() replaces, and not from the
 * records being saved.
 */
#include "screens/settings/AppearancePage.h"

#include "api/ApiClient.h"
#include "api/Detached.h"
#include "ui/controls/PremiumSelect.h"
#include "ui/controls/PremiumSettingsCard.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/PremiumSwitch.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

AppearancePage::AppearancePage(ApiClient& api, QWidget* parent)
    : WorkSurface(parent)
    , m_api(api) {
    setObjectName(QStringLiteral("appearancePage"));
    setTitle(QStringLiteral("Appearance"));
    setSubtitle(QStringLiteral("Light, dark, system matching, sidebar translucency, and contrast tuning."));

    m_theme = new PremiumSelect;
    m_theme->setObjectName(QStringLiteral("themeSelect"));
    m_theme->setOptions({QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("system")});
    m_theme->setLabelOf([](const QString& option) { return option.toUpper(); });
    // copyWith() takes theme, opacity, contrast and translucency in that order; nullopt keeps a
    // field, so each handler alters just its own.
    m_theme->setOnChanged([this](const QString& theme) {
        change([theme](const AppSettings& s) { return s.copyWith(theme); });
    });

    m_opacity = new PremiumSlider;
    m_opacity->setObjectName(QStringLiteral("opacitySlider"));
    m_opacity->setRange(kOpacityMin, kOpacityMax);
    m_opacity->setOnChanged([this](int value) {
        change([value](const AppSettings& s) { return s.copyWith(std::nullopt, value); });
    });

    m_contrast = new PremiumSlider;
    m_contrast->setObjectName(QStringLiteral("contrastSlider"));
    m_contrast->setRange(kContrastMin, kContrastMax);
    m_contrast->setOnChanged([this](int value) {
        change([value](const AppSettings& s) { return s.copyWith(std::nullopt, std::nullopt, value); });
    });

    m_translucent = new PremiumSwitch;
    m_translucent->setObjectName(QStringLiteral("translucentSwitch"));
    m_translucent->setOnChanged([this](bool on) {
        change(
            [on](const AppSettings& s) { return s.copyWith(std::nullopt, std::nullopt, std::nullopt, on); });
    });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_card = new PremiumSettingsCard;
    m_card->setObjectName(QStringLiteral("appearanceCard"));
    m_card->setFixedWidth(kCardWidth);
    column->addWidget(m_card, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    setContent(content);
    // Needs the card and all four controls to exist, and hands the controls to the card through
    // setRows().
    redraw();
    // Once the card holds them: top to bottom.
    setTabOrder(m_theme, m_opacity);
    setTabOrder(m_opacity, m_contrast);
    setTabOrder(m_contrast, m_translucent);
}

void AppearancePage::setShellInputs(const ShellInputs& inputs) {
    m_palette = inputs.palette;
    m_settings = inputs.settings;
    redraw();
}

// Ordered from newest to oldest. If a light theme is in flight and opacity moves to 70, the new
// record is built on the one in flight and carries both; starting from m_settings would send the
// old theme back.
const AppSettings& AppearancePage::base() const {
    if (m_pending) {
        return *m_pending;
    }
    if (m_inFlight) {
        return *m_inFlight;
    }
    return m_saved ? *m_saved : m_settings;
}

void AppearancePage::change(const Change& change) {
    m_pending = change(base());
    // A running saveAll() picks up m_pending on its next pass, so starting another here would put
    // two saves on the way at once.
    if (!m_inFlight) {
        startDetached(saveAll());
    }
}

QCoro::Task<void> AppearancePage::saveAll() {
    const QPointer self(this);
    // self is tested first on each pass, since a slot connected to saveFinished() may have deleted
    // the page.
    while (self && m_pending) {
        const AppSettings record = *m_pending;
        m_pending.reset();
        // Stays set through the reload as well as the save, so edits made during either wait in
        // m_pending.
        m_inFlight = record;
        // Copies: the page may go while these run; a save already sent is still read back.
        ApiClient& api = m_api;
        const auto reload = m_onSettingsChanged;
        bool saved = false;
        try {
            co_await api.saveSettings(record);
            saved = true;
        } catch (...) {
            // Nothing is shown; the controls keep showing the settings as last loaded.
        }
        if (saved && self) {
            // If the reload then fails, m_settings is out of date while the server already has
            // this record; base() uses m_saved so the next edit does not undo it.
            m_saved = record;
        }
        bool reloaded = false;
        if (saved && reload) {
            try {
                co_await reload();
                reloaded = true;
            } catch (...) {
            }
        }
        if (!self) {
            co_return;
        }
        // With another edit pending, m_saved is kept: should that next save fail, later edits
        // still build on the last record that was stored.
        if (reloaded && !m_pending) {
            m_saved.reset(); // the shell's settings now say what the server holds
        }
        m_inFlight.reset();
        if (!m_pending) {
            // A control the user moved shows the settings as last loaded again, however it was
            // moved: without a reload nothing else would put it back after a failed save.
            redraw();
        }
        emit saveFinished();
    }
}

// Puts the palette and m_settings into the card and controls. It can run at any time, including
// while a save is on its way.
void AppearancePage::redraw() {
    setPremiumPalette(m_palette);
    m_card->setPremiumPalette(m_palette);
    m_theme->setValue(m_settings.theme);
    // The setting is 64 bits wide and the slider takes an int. Clamping turns 3,000,000,000 into
    // INT_MAX, where a plain cast could wrap to a negative value; the row text below prints the
    // unclamped number.
    m_opacity->setShownValue(int(std::clamp<qint64>(m_settings.opacityPercent, INT_MIN, INT_MAX)));
    m_contrast->setShownValue(int(std::clamp<qint64>(m_settings.contrastPercent, INT_MIN, INT_MAX)));
    m_translucent->setOn(m_settings.translucentSidebar);
    m_card->setRows({
        {QStringLiteral("Theme"), m_settings.theme, m_theme},
        {QStringLiteral("Window transparency"), QString::number(m_settings.opacityPercent) + QLatin1Char('%'),
         m_opacity},
        {QStringLiteral("Contrast"), QString::number(m_settings.contrastPercent) + QLatin1Char('%'),
         m_contrast},
        {QStringLiteral("Translucent sidebar"),
         m_settings.translucentSidebar ? QStringLiteral("On") : QStringLiteral("Off"), m_translucent},
    });
}
