// The widget theme: one Fusion-based theme in a light and a dark variant, with the accent button
// style. Controls take their colours from the palette, so a switch of the variant reaches them.
// The few widgets with colours of their own (the accent buttons, the MP4 notice) carry them
// themselves: a switch then re-styles those alone, never every widget of the application, and
// the style is set once.
#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

class AppearanceReader;
class QWidget;

namespace theme {

// Light is the appearance "light" in any case; every other answer counts as dark.
bool isLight(const QString& appearance);

QPalette palette(bool light);
// The style of an accent button ("Convert Video", "Help": the dynamic property accent=true).
QString accentStyleSheet(bool light);
// The MP4 notice's colours: the red of "Requires new firmware!" and the blue of the link, in
// shades with a contrast of at least 4.5:1 on the tab's background.
QColor noticeRed(bool light);
QColor noticeBlue(bool light);

// Switches the application to the variant: the palette when it is another, and the widgets
// with colours of their own that do not have the variant's yet (also widgets made since the
// last call).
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
    // The theme change for an appearance; it becomes the one the watch compares with, so the
    // change the window build runs is not run again by the watch's first check.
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
