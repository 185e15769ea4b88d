// The platform part of the removable-drive helpers: the mounted partitions and, on Windows,
// the shell's eject.
#pragma once

#include "benchlib/DiskPartitions.h"

namespace drivesplatform {

QList<DiskPartition> mountedPartitions();

#ifdef Q_OS_WIN
// Invokes the "Eject" verb of the drive ("F:") in the shell's namespace of the computer's
// drives. The drive reaches the shell object as a value.
void ejectWithShell(const QString& drive);
#endif

}  // namespace drivesplatform
