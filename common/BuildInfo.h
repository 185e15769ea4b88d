// What the build settings fixed: the program's version, its desktop id and the firmware-update
// page's address.
// They live in one generated header that only BuildInfo.cpp includes, so changing a setting
// rebuilds that one file instead of everything that shows the version.
#pragma once

#include <QString>

// "1.2.0"
QString programVersion();

// "com.example.vidlet.converter": the name of the desktop entry and of the desktop's icons.
QString programAppId();

// The firmware-update page linked from the MP4 notice; its path is /Update.
QString firmwareUpdateUrl();
