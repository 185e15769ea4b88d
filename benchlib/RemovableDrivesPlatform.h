// The platform part of the removable-drive helpers: the mounted partitions and the eject
// (RemovableDrives_linux.cpp, _win.cpp, _other.cpp).
#pragma once

#include "benchlib/DiskPartitions.h"

namespace drivesplatform {

QList<DiskPartition> mountedPartitions();
// The platform's eject of the drive mounted at `mountpoint`: umount on POSIX systems; on
// Windows the shell's "Eject" verb of the mount point's drive, then 2 s for it to happen.
void eject(const QString& mountpoint);

// umount with the mount point as its one argument, its output printed (POSIX).
void ejectWithUmount(const QString& mountpoint);

}  // namespace drivesplatform
