// Mounted partitions on Linux: the kernel's mount table, with the options as it reports them.
#include "benchlib/RemovableDrivesPlatform.h"

#include <QFile>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Files under /proc report a size of 0; read until the end instead.
    return f.readAll();
}

}  // namespace

namespace drivesplatform {

QList<DiskPartition> mountedPartitions() {
    QByteArray table = readFile(QStringLiteral("/proc/self/mounts"));
    if (table.isEmpty())
        table = readFile(QStringLiteral("/etc/mtab"));
    return parseMountTable(table);
}

void eject(const QString& mountpoint) {
    ejectWithUmount(mountpoint);
}

}  // namespace drivesplatform
