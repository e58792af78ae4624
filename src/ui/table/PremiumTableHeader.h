#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QHeaderView>

// The header row of a PremiumTableView: a band in tableHeader with each column's title in muted
// bold, left-aligned in its section and clipped to the table's rounded outline. Sections neither
// react to clicks nor resize by hand: the view gives every column an equal share of its width.
class PremiumTableHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit PremiumTableHeader(QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    // The radius of the rounded outline around the parent view.
    void setCornerRadius(qreal radius);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PremiumPalette m_palette = PremiumPalette::dark();
    qreal m_cornerRadius = 0;
};
