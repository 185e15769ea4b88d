// The appearance on Windows: the personalisation value of the apps' light theme in the user's
// registry, read at each ask (a registry read costs microseconds, and the system sends no
// notice that a widget program could wait for without a window of its own).
#include "app/Appearance.h"

#include <windows.h>

namespace {

std::optional<quint32> appsUseLightTheme(const QString& key) {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(key.utf16()),
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return quint32(value);
}

}  // namespace

struct SystemAppearance::Impl {
    QString key =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
};

SystemAppearance::SystemAppearance() : d(std::make_unique<Impl>()) {
}

SystemAppearance::~SystemAppearance() = default;

void SystemAppearance::setGtkConfigFolder(const QString&) {
}

void SystemAppearance::setPersonalizeKey(const QString& key) {
    d->key = key;
}

QString SystemAppearance::read() {
    if (const std::optional<QString> fromQt = appearanceFromQt())
        return *fromQt;
    return appearanceFromAppsUseLightTheme(appsUseLightTheme(d->key));
}
