#pragma once

#include "api/AccountInfo.h"
#include "ui/colour/PremiumPalette.h"

#include <QColor>
#include <QString>

#include <variant>

class QFont;
class QPainter;
class QRectF;

// What one cell of a table row shows: a value, not a widget, so that a table of any length costs
// only the rows in view. Each kind draws through the paint function of its standalone control.
class TableCell {
public:
    struct Text {
        QString text;
        bool operator==(const Text&) const = default;
    };
    struct AccountName {
        AccountInfo account;
        bool operator==(const AccountName&) const = default;
    };
    struct Limit {
        AccountInfo account;
        bool operator==(const Limit&) const = default;
    };
    struct Pill {
        QString label;
        QColor color;
        bool operator==(const Pill&) const = default;
    };
    using Content = std::variant<Text, AccountName, Limit, Pill>;

    TableCell() = default;
    TableCell(Content content)
        : m_content(std::move(content)) {}

    // One line of text in the text colour, elided.
    static TableCell text(const QString& text) { return TableCell(Text{text}); }
    static TableCell accountName(const AccountInfo& account) { return TableCell(AccountName{account}); }
    static TableCell limit(const AccountInfo& account) { return TableCell(Limit{account}); }
    static TableCell pill(const QString& label, const QColor& color) { return TableCell(Pill{label, color}); }

    const Content& content() const { return m_content; }
    // What the cell says in words: the text a screen reader reads for it.
    QString displayText() const;
    // Whether paint() in box cuts displayText() short (ends it in an ellipsis, or has no room).
    bool isCut(const QRectF& box, const QFont& font) const;

    // Draws the cell into box (left-aligned, vertically centred) with the palette and base font.
    void paint(QPainter& painter, const QRectF& box, const PremiumPalette& palette, const QFont& font) const;

    bool operator==(const TableCell&) const = default;

private:
    Content m_content;
};
