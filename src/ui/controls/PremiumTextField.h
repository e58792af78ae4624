#pragma once

#include <QLineEdit>

#include <functional>

class PremiumTextFieldStyle;

// A single-line input on a rounded control fill with a leading glyph. The field holds the text;
// the page reads and clears it with text() and clear(). Enter calls onSubmitted when one is set.
class PremiumTextField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kHeight = 48;
    static constexpr qreal kRadius = 12;
    static constexpr int kPaddingX = 14;
    static constexpr int kIconSize = 20;
    static constexpr int kGap = 10;
    static constexpr qreal kFocusWidth = 2;

    explicit PremiumTextField(QWidget* parent = nullptr);

    // Also the field's name for screen readers, which do not read a placeholder.
    void setHint(const QString& hint) {
        setPlaceholderText(hint);
        setAccessibleName(hint);
    }
    // A Material glyph name, drawn at the start of the field.
    void setIcon(const QString& glyph);
    // Shows "•" for every character.
    void setObscure(bool obscure);
    // Empty: Enter does nothing beyond the input's own handling.
    void setOnSubmitted(std::function<void(const QString&)> onSubmitted) {
        m_onSubmitted = std::move(onSubmitted);
    }

    const QString& glyph() const { return m_glyph; }
    bool isObscure() const { return echoMode() == QLineEdit::Password; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_glyph;
    std::function<void(const QString&)> m_onSubmitted;
    PremiumTextFieldStyle* m_style;
};
