#pragma once

#include <QAbstractButton>

#include <functional>

class ProgressSpinner;

// A filled button with a leading glyph, or a small spinner while busy. Enabled exactly when it
// has an action and is not busy: then filled control with ink text, else filled highlight with
// muted ink.
class PremiumButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 42;
    static constexpr qreal kRadius = 12;
    static constexpr int kPaddingX = 18;
    static constexpr int kIconSize = 18;
    static constexpr int kGap = 8;
    static constexpr int kSpinnerSize = 16;
    static constexpr qreal kSpinnerStroke = 2;
    static constexpr double kHoverAlpha = 0.08;
    static constexpr double kPressedAlpha = 0.12;

    explicit PremiumButton(QWidget* parent = nullptr);

    // The action; empty disables the button.
    void setOnPressed(std::function<void()> onPressed);
    void setBusy(bool busy);
    // A Material glyph name, drawn before the label.
    void setIcon(const QString& glyph);
    void setLabel(const QString& label);

    bool isBusy() const { return m_busy; }
    bool hasAction() const { return static_cast<bool>(m_onPressed); }
    const QString& glyph() const { return m_glyph; }
    QString label() const { return text(); }
    ProgressSpinner* spinner() const { return m_spinner; }
    QColor fillColor() const;
    QColor inkColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QFont labelFont() const;
    // The leading element's box and the label's box for the current size.
    void contentBoxes(QRectF* lead, QRectF* label) const;

    std::function<void()> m_onPressed;
    bool m_busy = false;
    QString m_glyph;
    bool m_keyboardFocus = false;
    // The focus went to the parent while the button could not take it.
    bool m_focusParked = false;
    ProgressSpinner* m_spinner;
};
