// Removable FAT drives on a bench: waiting for one to be mounted, checking that it still is,
// waiting for it to go, and ejecting it. The mounted partitions come from a MountTable, the
// platform's unless a caller (a test) gives one of its own.
#pragma once

#include "benchlib/DiskPartitions.h"

#include <QList>
#include <QString>

#include <optional>

class MountTable {
public:
    virtual ~MountTable() = default;
    // The mounted partitions in the platform's own order.
    virtual QList<DiskPartition> partitions() const = 0;
};

// The platform's mounted partitions (on Linux the kernel's mount table).
class SystemMountTable : public MountTable {
public:
    QList<DiskPartition> partitions() const override;
};

// Waits, without a time-out and 0.1 s between looks, for a FAT drive that is mounted writable
// and removable, or writable for user and group 1000; prints "Found drive:" and returns its
// mount point. `mounts`: nullptr for the platform's.
QString WaitForRemovableConnect(const MountTable* mounts = nullptr);

// True while a FAT partition marked "removable" or "rw" is mounted at `mountpoint_path`.
bool CheckRemovableConnected(const QString& mountpoint_path, const MountTable* mounts = nullptr);

// Returns once CheckRemovableConnected no longer holds, looking every 0.1 s.
void WaitForRemovableDisconnect(const QString& mountpoint_path, const MountTable* mounts = nullptr);

// Unmounts the drive: "umount" with the mount point as its one argument on POSIX systems, the
// shell's "Eject" verb on the drive on Windows. Whether it worked is not reported.
void EjectDrive(const QString& mountpoint);

// The Windows drive of a mount point: its first two characters ("F:" for "F:\").
QString windowsDriveOf(const QString& mountpoint);

// One drive as Windows describes it: its root ("F:\\"), its type as GetDriveTypeW reports it,
// and its file-system flags and name as GetVolumeInformationW reports them.
struct WindowsVolume {
    // The drive types and the read-only flag, as Windows' documentation gives their values.
    enum DriveType : quint32 {
        Unknown = 0,
        NoRootDirectory = 1,
        Removable = 2,
        Fixed = 3,
        Remote = 4,
        CdRom = 5,
        RamDisk = 6,
    };
    static constexpr quint32 ReadOnlyVolume = 0x00080000;  // FILE_READ_ONLY_VOLUME

    QString root;
    quint32 driveType = Unknown;
    quint32 fileSystemFlags = 0;
    QString fileSystem;  // "FAT32", "FAT", "exFAT", "NTFS", ...
};

// The partition record of a Windows drive: the root as its mount point, the file system's name
// as its type, and "rw" or "ro" followed by the drive's kind ("removable", "fixed", "cdrom",
// "remote", "ramdisk") as its options. Nothing for a drive without a root or of unknown type.
std::optional<DiskPartition> partitionOfWindowsVolume(const WindowsVolume& volume);
