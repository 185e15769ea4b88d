// Theme following: the light and dark variants of the widget theme and the appearance watch.
#include "app/Theme.h"

#include "app/Appearance.h"
#include "app/VidletConverter.h"

#include <QApplication>
#include <QListView>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace theme {

bool isLight(const QString& appearance) {
    return appearance.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0;
}

QPalette palette(bool light) {
    QPalette p;
    if (light) {
        p.setColor(QPalette::Window, QColor("#f3f4f7"));
        p.setColor(QPalette::WindowText, QColor("#1d2330"));
        p.setColor(QPalette::Base, QColor("#ffffff"));
        p.setColor(QPalette::AlternateBase, QColor("#eef0f4"));
        p.setColor(QPalette::Text, QColor("#1d2330"));
        p.setColor(QPalette::Button, QColor("#e9ebf0"));
        p.setColor(QPalette::ButtonText, QColor("#1d2330"));
        p.setColor(QPalette::BrightText, QColor("#ffffff"));
        p.setColor(QPalette::Highlight, QColor("#2f7de1"));
        p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
        p.setColor(QPalette::Link, QColor("#1a5fc7"));
        p.setColor(QPalette::PlaceholderText, QColor("#7b8396"));
        p.setColor(QPalette::Light, QColor("#ffffff"));
        p.setColor(QPalette::Midlight, QColor("#dcdfe6"));
        p.setColor(QPalette::Mid, QColor("#b9bfcb"));
        p.setColor(QPalette::Dark, QColor("#8c93a3"));
        p.setColor(QPalette::Shadow, QColor("#5a6170"));
        p.setColor(QPalette::ToolTipBase, QColor("#FFFFE1"));
        p.setColor(QPalette::ToolTipText, QColor("#1d2330"));
        const QColor disabledText("#9aa1b1");
        p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
        p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
        p.setColor(QPalette::Disabled, QPalette::Highlight, QColor("#b9c7dc"));
    } else {
        p.setColor(QPalette::Window, QColor("#25282e"));
        p.setColor(QPalette::WindowText, QColor("#e6e9ef"));
        p.setColor(QPalette::Base, QColor("#1b1d22"));
        p.setColor(QPalette::AlternateBase, QColor("#2c3038"));
        p.setColor(QPalette::Text, QColor("#e6e9ef"));
        p.setColor(QPalette::Button, QColor("#333740"));
        p.setColor(QPalette::ButtonText, QColor("#e6e9ef"));
        p.setColor(QPalette::BrightText, QColor("#ffffff"));
        p.setColor(QPalette::Highlight, QColor("#3d8ef0"));
        p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
        p.setColor(QPalette::Link, QColor("#6aa8ff"));
        p.setColor(QPalette::PlaceholderText, QColor("#8a92a3"));
        p.setColor(QPalette::Light, QColor("#454a55"));
        p.setColor(QPalette::Midlight, QColor("#3a3f49"));
        p.setColor(QPalette::Mid, QColor("#4b515d"));
        p.setColor(QPalette::Dark, QColor("#17191d"));
        p.setColor(QPalette::Shadow, QColor("#0d0e10"));
        p.setColor(QPalette::ToolTipBase, QColor("#3f3f3f"));
        p.setColor(QPalette::ToolTipText, QColor("#e6e9ef"));
        const QColor disabledText("#6c7382");
        p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
        p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
        p.setColor(QPalette::Disabled, QPalette::Highlight, QColor("#3a4a60"));
    }
    return p;
}

QString styleSheet(bool light) {
    // The accent buttons ("Convert Video", "Help") carry the dynamic property accent=true.
    const char* normal = light ? "#2f7de1" : "#3d8ef0";
    const char* hover = light ? "#2a70cb" : "#5a9ff2";
    const char* pressed = light ? "#215aa6" : "#2f74c9";
    const char* disabled = light ? "#a9c4ea" : "#34465e";
    return QStringLiteral(
               "QPushButton[accent=\"true\"] { background-color: %1; color: #ffffff;"
               " border: 1px solid %3; border-radius: 4px; padding: 4px 10px; }"
               "QPushButton[accent=\"true\"]:hover { background-color: %2; }"
               "QPushButton[accent=\"true\"]:pressed { background-color: %3; }"
               "QPushButton[accent=\"true\"]:disabled { background-color: %4; }")
        .arg(QLatin1String(normal), QLatin1String(hover), QLatin1String(pressed),
             QLatin1String(disabled));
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

void VidletConverter::applyThemeVariant(const QString& appearance) {
    theme::apply(theme::isLight(appearance));
}

void VidletConverter::onThemeChanged(const QString& theme) {
    // 1. The widget theme's variant.
    applyThemeVariant(theme);
    // 2, 3. The splash of the new appearance becomes the canvas's picture.
    drawSplash(theme);
    // 4. The canvas goes back into its cell, unless the directory list stands there: a theme
    // change leaves the list visible.
    if (!PreviewListbox || PreviewListbox->isHidden())
        showVideoThumbnail();
    // 5 to 7. The profile refresh; with a video loaded it grabs the preview again, which
    // replaces the splash.
    refreshProfile();
    // 8. Layout and redraw at once, so the change shows before the handler returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QWidget* top = window())
        top->repaint();
}

void VidletConverter::darkDetectPollLoop() {
    const QString appearanceNow = appearance().read();
    if (appearanceNow != currentTheme) {
        onThemeChanged(appearanceNow);
        currentTheme = appearanceNow;
    }
    QTimer::singleShot(500, this, [this] { darkDetectPollLoop(); });
}
