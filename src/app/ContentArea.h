#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QPointer>
#include <QWidget>

// The box beside the sidebar that holds the shown page: filled with surface, its top-left corner
// rounded while the sidebar shows.
class ContentArea : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 24;

    explicit ContentArea(QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setCornerRounded(bool rounded);
    qreal cornerRadius() const { return m_rounded ? kCornerRadius : 0; }
    // Takes the page; the previous page is released.
    void setPage(QWidget* page);
    QWidget* page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PremiumPalette m_palette = PremiumPalette::dark();
    bool m_rounded = true;
    QPointer<QWidget> m_page;
};
