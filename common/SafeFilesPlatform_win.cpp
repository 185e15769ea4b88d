// Opening through Qt, and the lock of a temporary output as a byte-range lock (LockFileEx) that
// the system lets go of when the run that held it ends, however it ends.
//
// Why a byte-range lock and not a share mode: FFmpeg opens the temporary file itself, by name,
// for writing, and shares it for reading and writing but not for deleting. A handle held with a
// share mode that refuses writing would stop FFmpeg's open. One that refuses only deleting
// would let another run tell a held file by an open for deleting that fails; but that open,
// where it succeeds, would for as long as it lasts stop FFmpeg's open and the rename of the
// finished file too. Windows' byte-range locks are mandatory but hold only their bytes: the
// living run locks one byte far beyond any data a video reaches, on a handle that shares
// reading, writing and deleting, so that FFmpeg's open, its writes, the rename of the finished
// file (also while the lock is still held) and its removal all go on as without it. Another run
// opens the file just as openly and asks for a shared lock on that byte: it is refused
// (ERROR_LOCK_VIOLATION) while a living run holds its lock, and given when the run that held it
// was killed, since the system closes a dead program's handles and their locks go with them.
// The lock of a separate file beside it would leave that file behind as well.
#include "common/FileReplace.h"
#include "common/SafeFiles.h"
#include "common/SafeFilesPlatform.h"
#include "common/WindowsError.h"

#include <QFileInfo>

#include <windows.h>

namespace safefiles {

bool openForReading(QFile& file, QString& error) {
    const QFileInfo info(file.fileName());
    if (!info.exists()) {
        error = QStringLiteral("No such file or directory");
        return false;
    }
    if (!info.isFile()) {
        error = platform::notRegular();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> outputProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return platform::notRegular();
    return std::nullopt;
}

bool openForWriting(QFile& file, bool truncate, QString& error) {
    const QString path = file.fileName();
    if (const std::optional<QString> problem = outputProblem(path)) {
        error = *problem;
        return false;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered |
                   (truncate ? QIODevice::Truncate : QIODevice::Append))) {
        error = heldOpenElsewhere(path).value_or(file.errorString());
        return false;
    }
    return true;
}

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The locked byte: at 2^62, beyond the end of any file a file system holds.
OVERLAPPED lockedByte() {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x40000000;
    return at;
}

const wchar_t* wide(const QString& path) {
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

}  // namespace

Created createLocked(const QString& path, const QString&, Lock& lock, QString& error) {
    // Reading is the least access LockFileEx takes; FFmpeg opens the file for its writing itself.
    const HANDLE h = CreateFileW(wide(path), GENERIC_READ, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
            return Created::NameTaken;
        error = windowsErrorText(code);
        return Created::Failed;
    }
    OVERLAPPED at = lockedByte();
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        error = windowsErrorText(GetLastError());
        CloseHandle(h);
        DeleteFileW(wide(path));
        return Created::Failed;
    }
    lock = reinterpret_cast<Lock>(h);
    return Created::Yes;
}

void releaseLock(Lock& lock) {
    // Closing the handle lets go of its lock.
    if (lock != kNoLock)
        CloseHandle(reinterpret_cast<HANDLE>(lock));
    lock = kNoLock;
}

bool unlocked(const QString& path) {
    const HANDLE h = CreateFileW(wide(path), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool leftOver = false;
    BY_HANDLE_FILE_INFORMATION info{};
    // A file, not a link to one, as on POSIX.
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        OVERLAPPED at = lockedByte();
        // Shared, so that two runs that look at once do not take each other for a living one.
        leftOver = LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != FALSE;
        if (leftOver)
            UnlockFileEx(h, 0, 1, 0, &at);
    }
    CloseHandle(h);
    return leftOver;
}

}  // namespace platform

}  // namespace safefiles
