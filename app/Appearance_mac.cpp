// The appearance on macOS: the global interface style.
#include "app/Appearance.h"

#include <CoreFoundation/CoreFoundation.h>

struct SystemAppearance::Impl {};

SystemAppearance::SystemAppearance() : d(std::make_unique<Impl>()) {
}

SystemAppearance::~SystemAppearance() = default;

void SystemAppearance::setPersonalizeKey(const QString&) {
}

void SystemAppearance::setGtkConfigFolder(const QString&) {
}

QString SystemAppearance::read() {
    if (const std::optional<QString> fromQt = appearanceFromQt())
        return *fromQt;
    // The global interface style reads "Dark" in dark mode and is absent in light mode.
    QString style;
    if (CFPropertyListRef value =
            CFPreferencesCopyAppValue(CFSTR("AppleInterfaceStyle"), kCFPreferencesAnyApplication)) {
        if (CFGetTypeID(value) == CFStringGetTypeID())
            style = QString::fromCFString(static_cast<CFStringRef>(value));
        CFRelease(value);
    }
    return style.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Dark")
                                                                          : QStringLiteral("Light");
}
