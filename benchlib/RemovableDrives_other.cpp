// Mounted partitions on POSIX systems other than Linux, as Qt's storage enumeration reports
// them: there is no removable mark, and the options say only whether the volume is writable.
#include "benchlib/RemovableDrivesPlatform.h"

#include <QStorageInfo>

namespace drivesplatform {

QList<DiskPartition> mountedPartitions() {
    QList<DiskPartition> result;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& v : volumes) {
        if (!v.isValid() || !v.isReady())
            continue;
        DiskPartition p;
        p.mountpoint = v.rootPath();
        p.fstype = QString::fromLatin1(v.fileSystemType());
        p.opts = v.isReadOnly() ? QStringLiteral("ro") : QStringLiteral("rw");
        result.push_back(p);
    }
    return result;
}

void eject(const QString& mountpoint) {
    ejectWithUmount(mountpoint);
}

}  // namespace drivesplatform
