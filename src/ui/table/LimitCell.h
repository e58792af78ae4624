#pragma once

#include "api/AccountInfo.h"
#include "ui/colour/PremiumPalette.h"

#include <QWidget>

#include <optional>

class QPainter;

// An account's remaining limit: a dot coloured by how much is left, then limitText, elided.
class LimitCell : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kDotSize = 8;
    static constexpr qreal kGap = 10;

    explicit LimitCell(QWidget* parent = nullptr);

    void setAccount(const AccountInfo& account);
    const AccountInfo& account() const { return m_account; }

    QSize sizeHint() const override;

    // Unknown: muted; 1 or less: danger; 2 to 10: warning; 11 or more: success.
    static Argb dotColor(std::optional<qint64> limitPercent, const PremiumPalette& palette);
    // Draws the cell in box, left-aligned and vertically centred. Shared with the table.
    static void paint(QPainter& painter, const QRectF& box, const AccountInfo& account,
                      const PremiumPalette& palette, const QFont& font);
    // The limit text as paint() draws it in box: whole, elided, or empty where there is no room.
    static QString shownText(const QRectF& box, const AccountInfo& account, const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountInfo m_account;
};
