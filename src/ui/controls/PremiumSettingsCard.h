#pragma once

#include "ui/controls/SettingsRow.h"
#include "ui/theme/PremiumPanel.h"

#include <QList>
#include <QPointer>

// A raised card of settings lines, only as tall as its lines. Each line is 66 high with a divider
// at its bottom: its label, its value in muted right next to the box, and a 230-wide box holding
// the trailing control. Label and value share the width before the box: the label keeps what it
// needs and the value takes the rest; when both need more than half, each gets half.
class PremiumSettingsCard : public PremiumPanel {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 66;
    static constexpr int kTrailingWidth = 230;
    static constexpr int kPaddingX = 20;
    static constexpr int kValueGap = 16;
    static constexpr int kLabelGap = 16;

    explicit PremiumSettingsCard(const PremiumPalette& palette = PremiumPalette::dark(),
                                 QWidget* parent = nullptr);

    // Also colours the lines' texts and dividers.
    void setPremiumPalette(const PremiumPalette& palette);
    // Line widgets and unchanged trailing controls are kept, so a control being dragged survives
    // a redraw. Trailing controls no longer listed are deleted.
    void setRows(const QList<SettingsRow>& rows);

    int rowCount() const { return static_cast<int>(m_lines.size()); }
    const SettingsRow& row(int index) const { return m_lines[index].row; }
    // The widget of a line and the box holding its trailing control.
    QWidget* lineWidget(int index) const { return m_lines[index].line; }
    QWidget* trailingBox(int index) const { return m_lines[index].box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        SettingsRow row;
        QWidget* line = nullptr;
        QWidget* box = nullptr;
        QPointer<QWidget> trailing;
    };

    Line makeLine();
    void updateMargins();

    PremiumPalette m_palette;
    QList<Line> m_lines;
};
