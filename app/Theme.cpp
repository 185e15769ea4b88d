// Theme following: the light and dark variants of the widget theme and the appearance watch.
#include "app/Theme.h"

#include "app/Appearance.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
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

QString accentStyleSheet(bool light) {
    const char* normal = light ? "#2f7de1" : "#3d8ef0";
    const char* hover = light ? "#2a70cb" : "#5a9ff2";
    const char* pressed = light ? "#215aa6" : "#2f74c9";
    const char* disabled = light ? "#a9c4ea" : "#34465e";
    return QStringLiteral(
               "QPushButton { background-color: %1; color: #ffffff;"
               " border: 1px solid %3; border-radius: 4px; padding: 4px 10px; }"
               "QPushButton:hover { background-color: %2; }"
               "QPushButton:pressed { background-color: %3; }"
               "QPushButton:disabled { background-color: %4; }")
        .arg(QLatin1String(normal), QLatin1String(hover), QLatin1String(pressed),
             QLatin1String(disabled));
}

QColor noticeRed(bool light) {
    // Pure red on the light background has a contrast of 4:1, pure red and blue on the dark
    // one less.
    return QColor(light ? "#d00000" : "#ffa0a0");
}

QColor noticeBlue(bool light) {
    return QColor(light ? "#0000ff" : "#9cc0ff");
}

namespace {

// The text colour of a notice label, in every state.
void setTextColour(QWidget* label, const QColor& colour) {
    if (label->palette().color(QPalette::WindowText) == colour &&
        label->palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

}  // namespace

void apply(bool light) {
    // Never an application style sheet: that makes every widget's style a style-sheet style,
    // re-polished (and its rules matched) on each switch. So the style is Fusion by name.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString variant = light ? QStringLiteral("light") : QStringLiteral("dark");
    if (current() != variant) {
        QApplication::setPalette(palette(light));
        // Before the event loop runs, the widgets that exist already (the root window) take
        // the palette only from a posted event: until then every widget put into the window
        // would change palette twice, and a list remakes its popup's style each time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        qApp->setProperty("vidletTheme", variant);
    }
    const QString accent = accentStyleSheet(light);
    const QString red = QStringLiteral("formatWarningLabel");
    const QString blue = QStringLiteral("formatWarningLabel2");
    // Only buttons can be accent buttons and only labels notices: the cast spares every other
    // widget the look-up of the property by name.
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<QPushButton*>(w)) {
            if (w->property("accent").toBool() && w->styleSheet() != accent)
                w->setStyleSheet(accent);
        } else if (qobject_cast<QLabel*>(w)) {
            if (w->objectName() == red)
                setTextColour(w, noticeRed(light));
            else if (w->objectName() == blue)
                setTextColour(w, noticeBlue(light));
        }
    }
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
    m_currentTheme = theme;
    // 1. The widget theme's variant.
    applyThemeVariant(theme);
    // 2 to 7. The splash of the new appearance unless a preview frame is shown, the canvas back
    // in its cell unless the directory list stands there, and the profile refresh, which grabs
    // no picture when the one shown is of the same list.
    Q_EMIT appearanceChanged(theme);
    // 8. Layout and redraw at once, so the change shows before the handler returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (m_window)
        m_window->window()->repaint();
}

void ThemeFollower::darkDetectPollLoop() {
    const QString appearanceNow = m_appearance.read();
    if (appearanceNow != m_currentTheme)
        onThemeChanged(appearanceNow);
    QTimer::singleShot(500, this, [this] { darkDetectPollLoop(); });
}
