/*
 * Lays out a replaceable column of action widgets inside a panel. setActions takes the old column
 * out of the layout and adds the new one, and actions reports those still alive.
 */
#include "ui/controls/ActionPanel.h"

#include <QVBoxLayout>

ActionPanel::ActionPanel(const PremiumPalette& palette, QWidget* parent)
    : PremiumPanel(palette, parent) {
    contentLayout()->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    contentLayout()->setSpacing(kGap);
    // Only as tall as its actions.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ActionPanel::setActions(const QList<QWidget*>& actions) {
    for (const QPointer<QWidget>& old : std::as_const(m_actions)) {
        // An action destroyed elsewhere has turned its QPointer null.
        if (!old)
            continue;
        // Kept actions are taken out as well, so that adding them again below gives the new order.
        contentLayout()->removeWidget(old);
        // Deletion is deferred, so an action may call setActions from its own signal handler.
        if (!actions.contains(old.data()))
            old->deleteLater();
    }
    m_actions.clear();
    for (QWidget* action : actions) {
        contentLayout()->addWidget(action);
        m_actions.append(action);
    }
}

QList<QWidget*> ActionPanel::actions() const {
    QList<QWidget*> list;
    for (const QPointer<QWidget>& action : m_actions) {
        if (action)
            list.append(action.data());
    }
    return list;
}
