#pragma once

#include "api/VersionInfo.h"
#include "ui/colour/PremiumPalette.h"

#include <QAbstractButton>

#include <functional>

// "Update <version>" on the title bar, drawn as a PremiumPill in accent; opens the installer
// address in the browser.
class UpdatePill : public QAbstractButton {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    UpdatePill(const VersionInfo& update, UrlOpener openUrl, QWidget* parent = nullptr);

    void setUpdate(const VersionInfo& version);
    // Only web addresses are handed to the browser.
    static bool isOpenable(const QUrl& url);

    static constexpr double kHoverFillAlpha = 0.26;
    // The label's colour on the title bar of palette: accent, made readable on the pill's fill.
    static QColor labelColour(const PremiumPalette& palette, bool hovered);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    VersionInfo m_update;
    UrlOpener m_openUrl;
};
