// Theme following: the light and dark variants of the widget theme and the appearance watch.
#include "app/Theme.h"

#include "app/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

namespace theme {

bool isLight(const QString& appearance) {
    return appearance.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0;
}

namespace {

// One row a colour role: its light and its dark colour.
struct RoleColours {
    QPalette::ColorRole role;
    const char* light;
    const char* dark;
};

constexpr RoleColours kColours[] = {
    {QPalette::Window, "#f3f4f7", "#25282e"},
    {QPalette::WindowText, "#1d2330", "#e6e9ef"},
    {QPalette::Base, "#ffffff", "#1b1d22"},
    {QPalette::AlternateBase, "#eef0f4", "#2c3038"},
    {QPalette::Text, "#1d2330", "#e6e9ef"},
    {QPalette::Button, "#e9ebf0", "#333740"},
    {QPalette::ButtonText, "#1d2330", "#e6e9ef"},
    {QPalette::BrightText, "#ffffff", "#ffffff"},
    {QPalette::Highlight, "#2f7de1", "#3d8ef0"},
    {QPalette::HighlightedText, "#ffffff", "#ffffff"},
    {QPalette::Link, "#1a5fc7", "#6aa8ff"},
    {QPalette::PlaceholderText, "#7b8396", "#8a92a3"},
    {QPalette::Light, "#ffffff", "#454a55"},
    {QPalette::Midlight, "#dcdfe6", "#3a3f49"},
    {QPalette::Mid, "#b9bfcb", "#4b515d"},
    {QPalette::Dark, "#8c93a3", "#17191d"},
    {QPalette::Shadow, "#5a6170", "#0d0e10"},
    {QPalette::ToolTipBase, "#FFFFE1", "#3f3f3f"},
    {QPalette::ToolTipText, "#1d2330", "#e6e9ef"},
};

// Disabled controls: dimmed text of every kind, and a dimmed selection.
constexpr RoleColours kDisabledColours[] = {
    {QPalette::WindowText, "#9aa1b1", "#6c7382"},
    {QPalette::Text, "#9aa1b1", "#6c7382"},
    {QPalette::ButtonText, "#9aa1b1", "#6c7382"},
    {QPalette::Highlight, "#b9c7dc", "#3a4a60"},
};

}  // namespace

QPalette palette(bool light) {
    QPalette p;
    for (const RoleColours& entry : kColours)
        p.setColor(entry.role, QColor(light ? entry.light : entry.dark));
    for (const RoleColours& entry : kDisabledColours)
        p.setColor(QPalette::Disabled, entry.role, QColor(light ? entry.light : entry.dark));
    return p;
}

QString styleSheet(bool light) {
    // The accent buttons ("Convert Video", "Help") carry the dynamic property accent=true.
    const char* normal = light ? "#2f7de1" : "#3d8ef0";
    const char* hover = light ? "#2a70cb" : "#5a9ff2";
    const char* pressed = light ? "#215aa6" : "#2f74c9";
    const char* disabled = light ? "#a9c4ea" : "#34465e";
    // The MP4 notice: red and blue in shades with a contrast of at least 4.5:1 on the tab's
    // background (pure red on the light one has 4:1, pure red and blue on the dark one less).
    const char* noticeRed = light ? "#d00000" : "#ffa0a0";
    const char* noticeBlue = light ? "#0000ff" : "#9cc0ff";
    return QStringLiteral(
               "QPushButton[accent=\"true\"] { background-color: %1; color: #ffffff;"
               " border: 1px solid %3; border-radius: 4px; padding: 4px 10px; }"
               "QPushButton[accent=\"true\"]:hover { background-color: %2; }"
               "QPushButton[accent=\"true\"]:pressed { background-color: %3; }"
               "QPushButton[accent=\"true\"]:disabled { background-color: %4; }"
               "QLabel#formatWarningLabel { color: %5; }"
               "QLabel#formatWarningLabel2 { color: %6; }")
        .arg(QLatin1String(normal), QLatin1String(hover), QLatin1String(pressed),
             QLatin1String(disabled), QLatin1String(noticeRed), QLatin1String(noticeBlue));
}

void apply(bool light) {
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette(light));
    qApp->setStyleSheet(styleSheet(light));
    qApp->setProperty("vidletTheme", light ? QStringLiteral("light") : QStringLiteral("dark"));
}

QString current() {
    return qApp->property("vidletTheme").toString();
}

}  // namespace theme

ThemeFollower::ThemeFollower(AppearanceReader& appearance, QWidget* window, QObject* parent)
    : QObject(parent), m_appearance(appearance), m_window(window) {
}

void ThemeFollower::applyThemeVariant(const QString& appearance) {
    theme::apply(theme::isLight(appearance));
}

void ThemeFollower::onThemeChanged(const QString& theme) {
    // 1. The widget theme's variant.
    applyThemeVariant(theme);
    // 2 to 7. The splash of the new appearance, the canvas back in its cell unless the directory
    // list stands there, and the profile refresh, whose preview replaces the splash when a
    // video is loaded (it arrives from the preview worker).
    Q_EMIT appearanceChanged(theme);
    // 8. Layout and redraw at once, so the change shows before the handler returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (m_window)
        m_window->window()->repaint();
}

void ThemeFollower::darkDetectPollLoop() {
    const QString appearanceNow = m_appearance.read();
    if (appearanceNow != m_currentTheme) {
        onThemeChanged(appearanceNow);
        m_currentTheme = appearanceNow;
    }
    QTimer::singleShot(500, this, [this] { darkDetectPollLoop(); });
}
