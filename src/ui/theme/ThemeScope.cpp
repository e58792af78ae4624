#include "ui/theme/ThemeScope.h"

ThemeScope::ThemeScope(QWidget* parent)
    : ThemeScope(of(nullptr), parent) {}

ThemeScope::ThemeScope(const Theme& theme, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    setTheme(theme);
}

void ThemeScope::setTheme(const Theme& theme) {
    m_theme = theme;
    setPalette(m_theme.qtPalette);
    setFont(m_theme.font);
    // Controls that draw from the theme rather than the QPalette repaint too.
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
    emit themeChanged();
}

const Theme& ThemeScope::of(const QWidget* widget) {
    for (const QObject* object = widget; object != nullptr; object = object->parent()) {
        if (const auto* scope = qobject_cast<const ThemeScope*>(object))
            return scope->m_theme;
    }
    // Built on first use, after the application exists, and never destroyed so that no font or
    // palette outlives the application object.
    static const Theme* fallback = new Theme(buildTheme(PremiumPalette::dark()));
    return *fallback;
}
