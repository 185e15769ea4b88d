/*
 * Finds and follows drives by taking repeated snapshots of the mounted partitions and testing
 * their type and option text. The waiting functions poll through partitionsOf(), which uses the
 * caller's table or the platform's. Windows volumes are first turned into the same kind of record
 * by partitionOfWindowsVolume(), so the same tests serve each platform.
 */
#include "benchlib/RemovableDrives.h"

#include "benchlib/BenchBase.h"
#include "benchlib/RemovableDrivesPlatform.h"
#include "common/Diagnostics.h"
#include "common/FfmpegProcess.h"

#include <QStringList>

namespace {

constexpr int kLookAgainMs = 100;

bool isFat(const DiskPartition& p) {
    // The comparison is exact, so "exFAT" does not count as FAT.
    return p.fstype == QLatin1String("FAT32") || p.fstype == QLatin1String("FAT") ||
           p.fstype == QLatin1String("vfat");
}

bool has(const DiskPartition& p, const char* option) {
    return p.opts.contains(QLatin1String(option));
}

// A drive worth waiting for: writable and removable, or writable for the usual desktop user.
bool qualifiesForWait(const DiskPartition& p) {
    // "rw,removable" passes by the first branch. Options without a removable mark need "rw"
    // together with both ids, and "ro,removable" fails both branches.
    return isFat(p) && ((has(p, "removable") && has(p, "rw")) ||
                        (has(p, "rw") && has(p, "uid=1000") && has(p, "gid=1000")));
}

QList<DiskPartition> partitionsOf(const MountTable* mounts) {
    if (mounts)
        return mounts->partitions();
    return SystemMountTable().partitions();
}

}  // namespace

QList<DiskPartition> SystemMountTable::partitions() const {
    return drivesplatform::mountedPartitions();
}

QString WaitForRemovableConnect(const MountTable* mounts) {
    for (;;) {
        // Each pass takes a new snapshot and the first match in table order wins, so a drive that
        // is already mounted is returned at once.
        for (const DiskPartition& p : partitionsOf(mounts)) {
            if (qualifiesForWait(p)) {
                diag(QStringLiteral("Found drive: ") + p.mountpoint);
                return p.mountpoint;
            }
        }
        benchPause(kLookAgainMs);
    }
}

bool CheckRemovableConnected(const QString& mountpoint_path, const MountTable* mounts) {
    for (const DiskPartition& p : partitionsOf(mounts)) {
        // Looser than the test for a new drive: one mark is enough, so a removable drive that
        // turns read-only still counts as connected. The mount point must match exactly.
        if (isFat(p) && (has(p, "removable") || has(p, "rw")) && p.mountpoint == mountpoint_path)
            return true;
    }
    return false;
}

void WaitForRemovableDisconnect(const QString& mountpoint_path, const MountTable* mounts) {
    diag(QString());
    diag(QStringLiteral("Waiting for drive ") + mountpoint_path +
         QStringLiteral(" to disconnect..."));
    while (CheckRemovableConnected(mountpoint_path, mounts))
        benchPause(kLookAgainMs);
    diag(bcolors::OKGREEN + QStringLiteral("Drive disconnected!") + bcolors::ENDC);
}

QString windowsDriveOf(const QString& mountpoint) {
    return mountpoint.left(2);
}

void EjectDrive(const QString& mountpoint) {
    diag(QStringLiteral("Ejecting ") + mountpoint);
    drivesplatform::eject(mountpoint);
}

namespace drivesplatform {

void ejectWithUmount(const QString& mountpoint) {
    // The mount point is umount's one argument, whatever characters it holds.
    FfmpegProcess umount;
    if (!umount.start({QStringLiteral("umount"), mountpoint},
                      StreamSetup{StdinMode::Null, StdoutMode::Pipe, StderrMode::Inherit, 0}))
        return;
    // Reading until the output ends comes before the wait for exit, so umount cannot stall on a
    // full pipe.
    while (const std::optional<QByteArray> line = umount.readLine())
        diag(QString::fromLocal8Bit(*line));
    umount.waitForExit(1 << 30);
}

}  // namespace drivesplatform

std::optional<DiskPartition> partitionOfWindowsVolume(const WindowsVolume& volume) {
    QString kind;
    switch (volume.driveType) {
        case WindowsVolume::Removable:
            kind = QStringLiteral("removable");
            break;
        case WindowsVolume::Fixed:
            kind = QStringLiteral("fixed");
            break;
        case WindowsVolume::CdRom:
            kind = QStringLiteral("cdrom");
            break;
        case WindowsVolume::Remote:
            kind = QStringLiteral("remote");
            break;
        case WindowsVolume::RamDisk:
            kind = QStringLiteral("ramdisk");
            break;
        // Takes in Unknown, NoRootDirectory and values outside the enum.
        default:
            return std::nullopt;
    }
    DiskPartition p;
    p.mountpoint = volume.root;
    p.fstype = volume.fileSystem;
    // A removable volume with flags 0 gives "rw,removable", which qualifiesForWait() accepts on
    // FAT32; with the 0x00080000 bit set it gives "ro,removable", which it refuses.
    p.opts = ((volume.fileSystemFlags & WindowsVolume::ReadOnlyVolume) ? QStringLiteral("ro")
                                                                       : QStringLiteral("rw")) +
             u',' + kind;
    return p;
}
