// Theme following: the light and dark variants of the widget theme and the appearance watch.
#include "app/Appearance.h"
#include "app/VidletConverter.h"

#include <QTimer>

void VidletConverter::applyThemeVariant(const QString&) {
}

void VidletConverter::onThemeChanged(const QString& theme) {
    applyThemeVariant(theme);
    refreshProfile();
}

void VidletConverter::darkDetectPollLoop() {
    const QString appearanceNow = appearance().read();
    if (appearanceNow != currentTheme) {
        onThemeChanged(appearanceNow);
        currentTheme = appearanceNow;
    }
    QTimer::singleShot(500, this, [this] { darkDetectPollLoop(); });
}
