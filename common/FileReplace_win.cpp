// MoveFileExW with replace: the target is replaced in one step when nothing holds it open, and
// the rename may cross to another volume only by copying, which is not asked for (the
// temporary file lies in the target's folder).
#include "common/FileReplace.h"

#include "common/WindowsError.h"

#include <windows.h>

static_assert(ERROR_ACCESS_DENIED == 5 && ERROR_SHARING_VIOLATION == 32 &&
              ERROR_LOCK_VIOLATION == 33);

QString replaceFile(const QString& from, const QString& to) {
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                    reinterpret_cast<const wchar_t*>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return QString();
    const DWORD code = GetLastError();
    return windowsReplaceProblem(code, windowsErrorText(code));
}

std::optional<QString> heldOpenElsewhere(const QString& path) {
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return std::nullopt;
    }
    // Only these two say that someone holds it; a denied access may be the file's own mark.
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return windowsReplaceProblem(code, windowsErrorText(code));
    return std::nullopt;
}
