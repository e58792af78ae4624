/*
 * Wraps the application's style, leaves out the line edit's panel and frame, and fixes how
 * obscured text is masked; other requests pass through.
 */
#include "ui/controls/PremiumTextFieldStyle.h"

#include <QApplication>

// Passing the name makes the proxy create its own base style; passing the pointer would make it
// take ownership of the application's. QApplication must already exist.
PremiumTextFieldStyle::PremiumTextFieldStyle()
    : QProxyStyle(QApplication::style()->name()) {}

void PremiumTextFieldStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                          QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelLineEdit || element == PE_FrameLineEdit)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int PremiumTextFieldStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                     QStyleHintReturn* returnData) const {
    switch (hint) {
    case SH_LineEdit_PasswordCharacter:
        return kPasswordCharacter;
    // No delay: a typed character is masked at once.
    case SH_LineEdit_PasswordMaskDelay:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
