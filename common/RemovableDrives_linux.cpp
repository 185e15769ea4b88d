// Mounted partitions on Linux: the kernel's mount table, with the removable mark of the disk
// taken from sysfs.
#include "common/RemovableDrivesPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Files under /proc report a size of 0; read until the end instead.
    return f.readAll();
}

// /dev/sdb1 -> /sys/class/block/sdb1 -> its disk's "removable" (the partition's parent
// folder in sysfs is the disk's).
bool isRemovableDevice(const QString& device) {
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return false;
    const QString node = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (node.isEmpty())
        return false;
    QByteArray flag = readFile(node + QStringLiteral("/removable"));
    if (flag.isEmpty() && QFileInfo::exists(node + QStringLiteral("/partition")))
        flag = readFile(QFileInfo(node).absolutePath() + QStringLiteral("/removable"));
    return flag.trimmed() == "1";
}

}  // namespace

namespace drivesplatform {

QList<DiskPartition> mountedPartitions() {
    QByteArray table = readFile(QStringLiteral("/proc/self/mounts"));
    if (table.isEmpty())
        table = readFile(QStringLiteral("/etc/mtab"));
    return parseMountTable(table, isRemovableDevice);
}

}  // namespace drivesplatform
