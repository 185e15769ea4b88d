// Mounted partitions as the platforms list them, and the reading of a Linux mount table: what
// the removable-drive helpers and each platform's listing share.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One mounted partition as the platform lists it.
struct DiskPartition {
    QString mountpoint;
    QString fstype;  // "FAT32" or "FAT" on Windows, "vfat" on Linux, ...
    // Comma-separated options: "rw,removable" on Windows, "rw,uid=1000,gid=1000,..." on Linux.
    // On Linux "removable" is added for a partition of a disk the kernel marks removable.
    QString opts;
};

// Reads a mount table in the format of /proc/self/mounts (device, mount point, type, options,
// separated by blanks, with octal escapes such as \040 for a space). The options stay as the
// system reports them: nothing is added (a "removable" mark from elsewhere would let a stick
// that root mounted "rw" pass the wait for a user's drive).
QList<DiskPartition> parseMountTable(const QByteArray& text);
