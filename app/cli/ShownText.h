// Names and messages shown on a terminal or in a log: a file name may hold any character but a
// slash, and a raw ESC would reach the terminal as a command while a raw line feed would split
// one entry of a list into two.
#pragma once

#include <QByteArray>
#include <QString>

// The text with every control character (C0, DEL and C1) written as an escape: \n, \r, \t, \e
// and \xNN for the others. Everything else, a backslash included, stays as it is.
QString escapedControls(const QString& text);

// Bytes that were meant as UTF-8 text (a name or an argument as the system passed it), shown as
// escapedControls shows text, each byte that is not part of valid UTF-8 written as \xNN: so
// "bad\xff.mp4" is shown as it is, not as another name.
QString shownBytes(const QByteArray& bytes);
