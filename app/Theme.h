// The widget theme: one Fusion-based theme in a light and a dark variant, with the accent button
// style. Controls take their colours from the palette, so a switch of the variant reaches them.
#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

class AppearanceReader;
class QWidget;

namespace theme {

// Light is the appearance "light" in any case; every other answer counts as dark.
bool isLight(const QString& appearance);

QPalette palette(bool light);
QString styleSheet(bool light);

// Switches the application to the variant.
void apply(bool light);

// "light" or "dark": the variant last applied, or empty before the first.
QString current();

}  // namespace theme

// The appearance watch: every 500 ms the OS appearance is read, and a change switches the widget
// theme's variant and tells the parts (appearanceChanged), which bring their pictures and the
// profile refresh; the window is laid out and redrawn before the handler returns.
class ThemeFollower : public QObject {
    Q_OBJECT

public:
    // `window` is redrawn after a change.
    ThemeFollower(AppearanceReader& appearance, QWidget* window, QObject* parent = nullptr);

    // Switches the widget theme to its light or dark variant for the appearance text.
    void applyThemeVariant(const QString& appearance);
    void onThemeChanged(const QString& theme);
    // The watch; the first call reads at once, then every 500 ms.
    void darkDetectPollLoop();
    // The appearance the watch last saw (empty before its first read).
    QString currentTheme() const { return m_currentTheme; }

Q_SIGNALS:
    void appearanceChanged(const QString& appearance);

private:
    AppearanceReader& m_appearance;
    QWidget* m_window;
    QString m_currentTheme;
};
