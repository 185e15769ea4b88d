// Telling whether two names are one file: by the file's identity, the volume and the file's
// number on it (device and inode on POSIX, volume serial number and file index on Windows), so
// that a link, a hard link or another spelling of a name is recognised; and by names compared
// as the platform's file systems compare them (case ignored on Windows and macOS).
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

struct FileIdentity {
    quint64 volume = 0;
    quint64 index = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

size_t qHash(const FileIdentity& identity, size_t seed = 0) noexcept;

// The identity of the existing file or folder `path` leads to (links followed); nothing when
// there is none. FileIdentity_posix.cpp, FileIdentity_win.cpp.
std::optional<FileIdentity> fileIdentityOf(const QString& path);

// How the platform's usual file systems compare names.
Qt::CaseSensitivity fileNameCase();

// A key under which two spellings of one name are equal when the names' case is ignored:
// the name case-folded, or the name itself.
QString fileNameKey(const QString& path, Qt::CaseSensitivity names = fileNameCase());

// The identity Windows reports for an open file (GetFileInformationByHandle): the volume's
// serial number and the two halves of the file index.
FileIdentity windowsFileIdentity(quint32 volumeSerial, quint32 indexHigh, quint32 indexLow);
