// What the desktop shows of the window and does for it, per platform: the title (with the
// version on Windows, whose task bar shows nothing else of it), the window icon (the resource
// folder's on Windows, the desktop's icon of the menu entry elsewhere), and the opening of a
// document by the program the desktop associates with it, which the window never waits for.
#pragma once

#include <QIcon>
#include <QString>

namespace desktop {

// "Vidlet Converter - 1.2.0" with the version, "Vidlet Converter" without.
QString windowTitleText(bool withVersion);

// The platform's title and icon (Desktop_win.cpp, Desktop_posix.cpp).
QString windowTitle();
QIcon windowIcon();

// Opens the file with the desktop's program for it and returns at once; a message line when
// it could not be handed on.
void openDocument(const QString& path);

}  // namespace desktop
