// A file's identity on Windows: the serial number of its volume and its file index there, read
// from a handle opened without any access to the file's data, so that a file another program
// holds open (a player) still answers.
#include "common/FileIdentity.h"

#include <windows.h>

std::optional<FileIdentity> fileIdentityOf(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // Backup semantics: a folder opens too.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    return windowsFileIdentity(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

Qt::CaseSensitivity fileNameCase() {
    return Qt::CaseInsensitive;
}
