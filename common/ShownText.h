// Names and messages shown on a terminal or in a log: a file name may hold any character but a
// slash, and a raw ESC would reach the terminal as a command while a raw line feed would split
// one entry of a list into two.
#pragma once

#include <QString>

// The text with every control character (C0, DEL and C1) written as an escape: \n, \r, \t, \e
// and \xNN for the others. Everything else, a backslash included, stays as it is.
QString escapedControls(const QString& text);
