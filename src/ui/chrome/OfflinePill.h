#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QColor>
#include <QWidget>

// "Offline" on the title bar, drawn as a PremiumPill in the palette's warning colour, while the
// server cannot be reached. Its tooltip and its accessible description say why. It is only a
// sign: it takes no focus, and no room while hidden.
class OfflinePill : public QWidget {
    Q_OBJECT

public:
    explicit OfflinePill(QWidget* parent = nullptr);

    // The friendly text of the failure that took the server away.
    void setReason(const QString& reason);
    QString reason() const { return toolTip(); }

    static QString label();
    // The label's colour on the title bar of palette: warning, made readable on the pill's fill.
    static QColor labelColour(const PremiumPalette& palette);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
