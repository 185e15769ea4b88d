// The system's own words for a Windows error code, for the messages the user reads ("The system
// cannot find the file specified.") rather than a number. Windows alone defines it
// (WindowsError_win.cpp); only the Windows files include it.
#pragma once

#include <QString>

// The system's text of `code` without its line end; "error <code>" when the system has none.
QString windowsErrorText(unsigned long code);
