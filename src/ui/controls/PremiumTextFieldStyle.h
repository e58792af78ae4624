#pragma once

#include <QProxyStyle>

// The application's style with two changes for PremiumTextField: the field draws its own panel,
// and obscured text shows "•" for each character.
class PremiumTextFieldStyle : public QProxyStyle {
    Q_OBJECT

public:
    static constexpr char16_t kPasswordCharacter = u'\u2022';

    // Based on a fresh instance of the application's style.
    PremiumTextFieldStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
