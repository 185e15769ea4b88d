// Renaming a finished file over the one it replaces, in one step, so that the name holds the
// old bytes or the new ones and never neither. On Windows a file that another program holds
// open (a player showing the last conversion) cannot be replaced; the reason says so, in words
// the user can act on.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Renames `from` to `to`, replacing a file there. Empty, or the reason it failed.
// FileReplace_posix.cpp, FileReplace_win.cpp.
QString replaceFile(const QString& from, const QString& to);

// The reason `path` cannot be opened for writing when another program holds it open without
// leave to write (Windows: the sentence below); nothing when it can be, or fails otherwise, and
// always nothing on POSIX, where nobody can hold a file that way.
std::optional<QString> heldOpenElsewhere(const QString& path);

// The reason to give for Windows' error `code` of a rename over an existing file: for a file
// held open elsewhere (access denied, sharing or lock violation) a sentence that says so,
// otherwise the system's own text.
QString windowsReplaceProblem(quint32 code, const QString& systemText);
