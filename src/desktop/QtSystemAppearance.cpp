/*
 * Decides between light and dark by asking up to three sources in turn; the first with a definite
 * answer wins.
 */
#include "desktop/QtSystemAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QStyleHints>
#endif

#ifdef Q_OS_WIN
#include <QSettings>
#endif

QtSystemAppearance::QtSystemAppearance(QString personalizeKey)
    : m_personalizeKey(std::move(personalizeKey)) {}

bool QtSystemAppearance::prefersLight() const {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Light:
        return true;
    case Qt::ColorScheme::Dark:
        return false;
    // Qt knows no preference here, so the next source is asked.
    default:
        break;
    }
#endif
#ifdef Q_OS_WIN
    const QSettings personalize(m_personalizeKey, QSettings::NativeFormat);
    const QVariant value = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // A missing value goes on to the palette; read as a number it would be 0 and mean dark.
    if (value.isValid())
        return value.toInt() != 0;
#endif
    // The application palette is the platform's: themes are set on widgets, never on the app.
    const QPalette palette = QGuiApplication::palette();
    // Light themes have a window lighter than its text. Equal lightness counts as light.
    return palette.color(QPalette::Window).lightnessF() >= palette.color(QPalette::WindowText).lightnessF();
}
