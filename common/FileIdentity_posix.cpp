// A file's identity on POSIX systems: its device and inode.
#include "common/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

std::optional<FileIdentity> fileIdentityOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

Qt::CaseSensitivity fileNameCase() {
#ifdef __APPLE__
    // APFS and HFS+ as macOS formats them ignore case.
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}
