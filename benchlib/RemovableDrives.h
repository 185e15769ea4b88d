// Removable FAT drives on a bench: waiting for one to be mounted, checking that it still is,
// waiting for it to go, and ejecting it. The mounted partitions come from a MountTable, the
// platform's unless a caller (a test) gives one of its own.
#pragma once

#include "benchlib/DiskPartitions.h"

#include <QList>
#include <QString>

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
