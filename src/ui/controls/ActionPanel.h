#pragma once

#include "ui/theme/PremiumPanel.h"

#include <QList>
#include <QPointer>

// A raised panel holding a column of actions (as a rule PremiumButtons), each stretched to the
// panel's inner width, with small gaps between them.
class ActionPanel : public PremiumPanel {
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kGap = 10;

    explicit ActionPanel(const PremiumPalette& palette = PremiumPalette::dark(), QWidget* parent = nullptr);

    // Takes ownership of the actions, top to bottom; actions no longer listed are deleted.
    void setActions(const QList<QWidget*>& actions);
    QList<QWidget*> actions() const;

private:
    QList<QPointer<QWidget>> m_actions;
};
