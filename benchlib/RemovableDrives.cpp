#include "benchlib/RemovableDrives.h"

#include "benchlib/BenchBase.h"
#include "benchlib/RemovableDrivesPlatform.h"
#include "common/Diagnostics.h"
#include "common/FfmpegProcess.h"

#include <QStringList>

namespace {

constexpr int kLookAgainMs = 100;

bool isFat(const DiskPartition& p) {
    return p.fstype == QLatin1String("FAT32") || p.fstype == QLatin1String("FAT") ||
           p.fstype == QLatin1String("vfat");
}

bool has(const DiskPartition& p, const char* option) {
    return p.opts.contains(QLatin1String(option));
}

// A drive worth waiting for: writable and removable, or writable for the usual desktop user.
bool qualifiesForWait(const DiskPartition& p) {
    return isFat(p) && ((has(p, "removable") && has(p, "rw")) ||
                        (has(p, "rw") && has(p, "uid=1000") && has(p, "gid=1000")));
}

QList<DiskPartition> partitionsOf(const MountTable* mounts) {
    if (mounts)
        return mounts->partitions();
    return SystemMountTable().partitions();
}

// Undoes the octal escapes of the kernel's mount table ("\040" for a space).
QByteArray unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

// The blank-separated fields of a mount table line. Only blanks and tabs separate them: the
// kernel escapes those (and line feeds and backslashes) inside a field, but writes every other
// character as it is, so a mount point may hold a carriage return or a vertical tab.
QList<QByteArray> mountFields(const QByteArray& line) {
    QList<QByteArray> fields;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool separator = i == line.size() || line[i] == ' ' || line[i] == '\t';
        if (!separator && start < 0) {
            start = i;
        } else if (separator && start >= 0) {
            fields.push_back(line.mid(start, i - start));
            start = -1;
        }
    }
    return fields;
}

}  // namespace

QList<DiskPartition> SystemMountTable::partitions() const {
    return drivesplatform::mountedPartitions();
}

QString WaitForRemovableConnect(const MountTable* mounts) {
    for (;;) {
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
        default:
            return std::nullopt;
    }
    DiskPartition p;
    p.mountpoint = volume.root;
    p.fstype = volume.fileSystem;
    p.opts = ((volume.fileSystemFlags & WindowsVolume::ReadOnlyVolume) ? QStringLiteral("ro")
                                                                       : QStringLiteral("rw")) +
             u',' + kind;
    return p;
}

QList<DiskPartition> parseMountTable(const QByteArray& text) {
    QList<DiskPartition> result;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = mountFields(line);
        if (fields.size() < 4)
            continue;
        DiskPartition p;
        p.mountpoint = QString::fromLocal8Bit(unescapeMountField(fields[1]));
        p.fstype = QString::fromLocal8Bit(unescapeMountField(fields[2]));
        p.opts = QString::fromLocal8Bit(unescapeMountField(fields[3]));
        result.push_back(p);
    }
    return result;
}
