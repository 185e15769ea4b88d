// Reading the operating system's light or dark appearance, behind a small interface so that
// tests can give an appearance of their own.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class AppearanceReader {
public:
    virtual ~AppearanceReader() = default;
    // "Light" for the light appearance, "Dark" for the dark one. Must be cheap: the window
    // asks every 500 ms.
    virtual QString read() = 0;
};

// The platform's appearance (Appearance_linux.cpp, _win.cpp, _mac.cpp).
//  - Linux and other desktops: the desktop portal's "org.freedesktop.appearance" "color-scheme"
//    setting over D-Bus (1 = dark, anything else = light), read once and then kept up to date
//    from the portal's change signal; without a portal, the GTK theme (GTK_THEME, or the
//    settings.ini of GTK 4 or 3: a theme name with "dark" in it, or the prefer-dark switch),
//    re-read only when the file changes.
//  - Windows: the personalisation registry value for the apps' light theme.
//  - macOS: the global interface style.
//  - With Qt 6.5 or newer, Qt's own colour-scheme hint where it knows one.
class SystemAppearance : public AppearanceReader {
public:
    SystemAppearance();
    ~SystemAppearance() override;
    QString read() override;

    // Where the GTK settings are looked for (tests point it at a folder of their own); by
    // default the user's configuration folder. Linux alone reads them.
    void setGtkConfigFolder(const QString& folder);
    // The key below HKEY_CURRENT_USER that holds "AppsUseLightTheme" (tests name a key of their
    // own); by default the user's personalisation key. Windows alone reads it.
    void setPersonalizeKey(const QString& key);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// "Dark" when a GTK theme setting asks for the dark variant, "Light" otherwise. `settingsIni` is
// the text of a GTK settings.ini, `gtkThemeEnv` the GTK_THEME variable.
QString appearanceFromGtk(const QString& gtkThemeEnv, const QString& settingsIni);

// The appearance that Windows' "AppsUseLightTheme" value of the user's personalisation key
// stands for: "Dark" for 0, "Light" for any other value and when it is missing.
QString appearanceFromAppsUseLightTheme(std::optional<quint32> value);

// Qt's own colour scheme, with Qt 6.5 or newer and where it knows one.
std::optional<QString> appearanceFromQt();
