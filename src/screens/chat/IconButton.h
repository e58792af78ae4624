#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

// A round button showing one Material glyph: a tint while hovered or pressed, a tooltip, and the
// shared keyboard focus ring. Always enabled; a press calls its action.
class IconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double kHoverAlpha = 0.08;
    static constexpr double kPressedAlpha = 0.12;

    // extent: the button's width and height; glyphSize: 0 for half of it.
    explicit IconButton(int extent, int glyphSize = 0, QWidget* parent = nullptr);

    void setGlyph(const QString& glyph);
    const QString& glyph() const { return m_glyph; }
    // The glyph's colour; muted unless set.
    void setGlyphColor(std::optional<QColor> color);
    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    // The tooltip, which also names the button for screen readers.
    void setHint(const QString& hint);

    QColor glyphColor() const;
    QSize sizeHint() const override { return {m_extent, m_extent}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_extent;
    int m_glyphSize;
    QString m_glyph;
    std::optional<QColor> m_glyphColor;
    std::function<void()> m_onPressed;
    bool m_keyboardFocus = false;
};
