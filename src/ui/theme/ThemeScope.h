#pragma once

#include "ui/theme/Theme.h"

#include <QWidget>

// The widget under which a theme is in effect. Its palette and font propagate to the children;
// custom-drawn controls look their theme up with of().
class ThemeScope : public QWidget {
    Q_OBJECT

public:
    explicit ThemeScope(QWidget* parent = nullptr);
    explicit ThemeScope(const Theme& theme, QWidget* parent = nullptr);

    void setTheme(const Theme& theme);
    const Theme& theme() const { return m_theme; }

    // The theme of the nearest ThemeScope at or above widget. Without one (a control drawn on its
    // own, as in tests) the answer is a fixed theme of the dark palette; the product always draws
    // inside a scope.
    static const Theme& of(const QWidget* widget);

signals:
    void themeChanged();

private:
    Theme m_theme;
};
