/*
 * Turns raw theme settings into "Light" or "Dark" and keeps no changing state. The GTK and Windows
 * functions work only on the text or number handed in, so the platform readers do the file and
 * registry access. The third function asks Qt itself, and its empty result tells those readers to
 * go on to their own source.
 */
#include "app/Appearance.h"

#include <QCoreApplication>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QGuiApplication>
#include <QStyleHints>
#endif

namespace {
const QString kLight = QStringLiteral("Light");
const QString kDark = QStringLiteral("Dark");
}  // namespace

QString appearanceFromGtk(const QString& gtkThemeEnv, const QString& settingsIni) {
    if (!gtkThemeEnv.isEmpty())
        return gtkThemeEnv.contains(QLatin1String("dark"), Qt::CaseInsensitive) ? kDark : kLight;
    bool dark = false;
    const QStringList lines = settingsIni.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Either key is enough, and a later line cannot undo it: "gtk-theme-name=Adwaita-dark"
        // followed by "gtk-application-prefer-dark-theme=0" still gives Dark.
        if (key == QLatin1String("gtk-application-prefer-dark-theme"))
            dark = dark || value == QLatin1String("1") ||
                   value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else if (key == QLatin1String("gtk-theme-name"))
            dark = dark || value.contains(QLatin1String("dark"), Qt::CaseInsensitive);
    }
    return dark ? kDark : kLight;
}

QString appearanceFromAppsUseLightTheme(std::optional<quint32> value) {
    // 0 means the apps use the dark theme; a missing value (a system before the dark theme)
    // means light.
    return value && *value == 0 ? kDark : kLight;
}

std::optional<QString> appearanceFromQt() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Without a QGuiApplication the style hints are not asked, and the result is nullopt.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
        if (scheme == Qt::ColorScheme::Dark)
            return kDark;
        if (scheme == Qt::ColorScheme::Light)
            return kLight;
    }
#endif
    return std::nullopt;
}
