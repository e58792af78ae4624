#pragma once

#include "api/AccountInfo.h"
#include "ui/colour/PremiumPalette.h"

#include <QWidget>

class QPainter;

// An account's name with its active mark: check_circle in success when active, an outlined
// circle in muted otherwise; the name in heavy type, elided.
class AccountNameCell : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kIconSize = 18;
    static constexpr qreal kGap = 10;

    explicit AccountNameCell(QWidget* parent = nullptr);

    void setAccount(const AccountInfo& account);
    const AccountInfo& account() const { return m_account; }

    QSize sizeHint() const override;

    // Draws the cell in box, left-aligned and vertically centred. Shared with the table.
    static void paint(QPainter& painter, const QRectF& box, const AccountInfo& account,
                      const PremiumPalette& palette, const QFont& font);
    // The name as paint() draws it in box: whole, elided, or empty where there is no room.
    static QString shownName(const QRectF& box, const AccountInfo& account, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountInfo m_account;
};
