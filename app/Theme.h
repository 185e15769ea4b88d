// The widget theme: one Fusion-based theme in a light and a dark variant, with the accent button
// style. Controls take their colours from the palette, so a switch of the variant reaches them.
#pragma once

#include <QPalette>
#include <QString>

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
