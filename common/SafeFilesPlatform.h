// What SafeFiles does in each system's own way: besides openForReading, outputProblem and
// openForWriting (declared in SafeFiles.h), the lock by which a living run's temporary file is
// told from one a killed run left. SafeFilesPlatform_posix.cpp, SafeFilesPlatform_win.cpp.
#pragma once

#include <QString>
#include <QtGlobal>

namespace safefiles::platform {

// A held lock: a descriptor on POSIX, a handle on Windows.
using Lock = qintptr;
constexpr Lock kNoLock = -1;

// The reason given for a name that is there but is no regular file.
QString notRegular();

enum class Created { Yes, NameTaken, Failed };

// Creates the new, empty file `path` (never through a link) and takes the lock on it into
// `lock`. On POSIX the regular file `replaced` lends it its mode. NameTaken when `path` exists;
// on failure nothing is left behind and `error` says why.
Created createLocked(const QString& path, const QString& replaced, Lock& lock, QString& error);

// Lets go of a lock taken by createLocked; kNoLock after.
void releaseLock(Lock& lock);

// Whether `path` is a regular file that no living run holds locked: left over.
bool unlocked(const QString& path);

}  // namespace safefiles::platform
