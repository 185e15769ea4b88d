// Waiting for, checking and ejecting removable FAT drives, on mount tables the tests give.
#include "BenchTestSupport.h"
#include "benchlib/RemovableDrives.h"
#include "support/DiagCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tests the waits for a drive to come and go, the check for a given drive, the mount table parser
// and ejecting. The waits read FakeMounts, which hands out one prepared listing per look, so a
// drive appears or goes at a chosen look and the recorded pauses tell how many looks were needed.
// Windows volume records are built from plain numbers, which lets their conversion run on every
// platform, whereas the eject test has a separate branch for Windows. Two tests also read the
// platform's own mount table, so they check only what must hold on any machine.
DiskPartition partition(const QString& mountpoint, const QString& fstype, const QString& opts) {
    return DiskPartition{mountpoint, fstype, opts};
}

// Qualifies neither for the wait nor for the check, so listings that hold it show that other
// partitions are passed over.
const DiskPartition kSystemDisk =
    partition(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("rw,relatime"));

// Puts a directory in front of PATH while it lives.
class PathPrefix {
public:
    // The old value is saved in the initialiser list, before the body changes it. With PATH
    // "/usr/bin" and the folder "/tmp/x" the result is "/tmp/x:/usr/bin", so a program in the
    // folder is found before the system's own.
    explicit PathPrefix(const QString& dir) : m_old(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(dir) + ':' + m_old);
    }
    // The environment belongs to the whole process, so tests that run later would otherwise still
    // search the deleted folder first.
    ~PathPrefix() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

}  // namespace

class TestRemovableDrives : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the "_data" slot first and then runs the test of the same name once per row.
    // The two names have to change together, or the test is left without its rows.
    void waitAcceptsOnlyQualifyingDrives_data();
    void waitAcceptsOnlyQualifyingDrives();
    void waitTakesFirstInPlatformOrder();
    void checkConnected_data();
    void checkConnected();
    void waitForDisconnect();
    void mountTableParsing();
    void mountTableFields_data();
    void mountTableFields();
    void ejectHandsMountPointToUmount();
    void windowsDrive_data();
    void windowsDrive();
    void windowsVolumeRecords_data();
    void windowsVolumeRecords();
    void platformListingHoldsTheTemporaryFolder();
};

// Taken together, the rows ask for three things: a file system named exactly FAT, FAT32 or vfat,
// the option "rw", and either "removable" or both uid=1000 and gid=1000.
void TestRemovableDrives::waitAcceptsOnlyQualifyingDrives_data() {
    QTest::addColumn<QString>("fstype");
    QTest::addColumn<QString>("opts");
    QTest::addColumn<bool>("found");

    QTest::newRow("FAT32 rw removable") << "FAT32"
                                        << "rw,removable" << true;
    QTest::newRow("FAT rw removable") << "FAT"
                                      << "rw,removable" << true;
    // Has no "removable" among its options; the user and group ids are what qualifies it.
    QTest::newRow("vfat rw user 1000")
        << "vfat"
        << "rw,nosuid,nodev,relatime,uid=1000,gid=1000,fmask=0022" << true;
    QTest::newRow("vfat rw removable") << "vfat"
                                       << "rw,relatime,removable" << true;
    QTest::newRow("FAT32 ro removable") << "FAT32"
                                        << "ro,removable" << false;
    QTest::newRow("vfat ro user 1000") << "vfat"
                                       << "ro,uid=1000,gid=1000" << false;
    // Writable vfat alone is not enough here, though the check for a given drive accepts it.
    QTest::newRow("vfat rw only") << "vfat"
                                  << "rw,relatime" << false;
    // One of the two ids does not count without the other.
    QTest::newRow("vfat rw uid without gid") << "vfat"
                                             << "rw,uid=1000" << false;
    QTest::newRow("ext4 rw removable") << "ext4"
                                       << "rw,removable" << false;
    // Ends in "FAT", but the file system name has to match as a whole.
    QTest::newRow("exFAT rw removable") << "exFAT"
                                        << "rw,removable" << false;
    // Case matters in the name: "FAT32" is accepted above with the same options.
    QTest::newRow("lower-case fat32") << "fat32"
                                      << "rw,removable" << false;
}

void TestRemovableDrives::waitAcceptsOnlyQualifyingDrives() {
    QFETCH(QString, fstype);
    QFETCH(QString, opts);
    QFETCH(bool, found);

    // The candidate is there from the first look on; a plain removable drive joins it at the
    // second. A candidate that does not qualify lets the wait go on to that one.
    const DiskPartition candidate =
        partition(QStringLiteral("/media/bench/CANDIDATE"), fstype, opts);
    // Gives the rows with found = false an end: without a drive that qualifies, the wait would go
    // on looking.
    const DiskPartition later = partition(QStringLiteral("/media/bench/LATER"),
                                          QStringLiteral("FAT32"), QStringLiteral("rw,removable"));
    // The candidate stays in the second listing ahead of the later drive, so one that does not
    // qualify has to be turned down twice.
    FakeMounts mounts({{kSystemDisk, candidate}, {kSystemDisk, candidate, later}});
    PauseRecorder pauses;
    DiagCapture out;

    const QString drive = WaitForRemovableConnect(&mounts);

    const QString expected = found ? candidate.mountpoint : later.mountpoint;
    QCOMPARE(drive, expected);
    QCOMPARE(out.text(), QStringLiteral("Found drive: ") + expected + '\n');
    // A drive found at the first look costs no pause; otherwise one pause of 100 lies between the
    // two looks.
    QCOMPARE(pauses.pauses(), found ? QList<int>() : QList<int>{100});
}

void TestRemovableDrives::waitTakesFirstInPlatformOrder() {
    // Two looks find nothing at all. The third lists G: ahead of E:, so sorting by letter would
    // give a different answer from taking the first listed.
    FakeMounts mounts({{},
                       {},
                       {kSystemDisk,
                        partition(QStringLiteral("G:\\"), QStringLiteral("FAT32"),
                                  QStringLiteral("rw,removable")),
                        partition(QStringLiteral("E:\\"), QStringLiteral("FAT32"),
                                  QStringLiteral("rw,removable"))}});
    PauseRecorder pauses;
    DiagCapture out;
    QCOMPARE(WaitForRemovableConnect(&mounts), QStringLiteral("G:\\"));
    // Pauses fall only between looks: three looks, two pauses, and none after the find.
    QCOMPARE(pauses.pauses(), (QList<int>{100, 100}));
    QCOMPARE(mounts.calls(), 3);
}

// The check is looser than the wait: on an accepted file system either "rw" or "removable" is
// enough, and the ids are not needed.
void TestRemovableDrives::checkConnected_data() {
    QTest::addColumn<QString>("fstype");
    QTest::addColumn<QString>("opts");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("connected");

    const QString here = QStringLiteral("/media/bench/VIDLET");
    // Read-only, so the wait would pass it over, but "removable" is enough for the check.
    QTest::newRow("FAT32 ro removable") << "FAT32"
                                        << "ro,removable" << here << true;
    QTest::newRow("vfat rw") << "vfat"
                             << "rw,relatime" << here << true;
    QTest::newRow("FAT rw removable") << "FAT"
                                      << "rw,removable" << here << true;
    // Neither writable nor marked removable, so nothing is left to accept it by.
    QTest::newRow("vfat ro") << "vfat"
                             << "ro,relatime" << here << false;
    QTest::newRow("ext4 rw") << "ext4"
                             << "rw,relatime" << here << false;
    QTest::newRow("other mount point") << "vfat"
                                       << "rw"
                                       << "/media/bench/OTHER" << false;
    // Mount points are compared as they stand; the added slash is not trimmed away.
    QTest::newRow("mount point must be equal") << "vfat"
                                               << "rw" << here + '/' << false;
}

void TestRemovableDrives::checkConnected() {
    QFETCH(QString, fstype);
    QFETCH(QString, opts);
    QFETCH(QString, asked);
    QFETCH(bool, connected);
    FakeMounts mounts(
        {{kSystemDisk, partition(QStringLiteral("/media/bench/VIDLET"), fstype, opts)}});
    QCOMPARE(CheckRemovableConnected(asked, &mounts), connected);
}

void TestRemovableDrives::waitForDisconnect() {
    const DiskPartition drive = partition(QStringLiteral("/media/bench/VIDLET"),
                                          QStringLiteral("vfat"), QStringLiteral("rw"));
    // The second look lacks the system disk but still has the drive. The wait must go by the
    // drive's mount point and not by a change in the listing; only the third look ends it.
    FakeMounts mounts({{kSystemDisk, drive}, {drive}, {kSystemDisk}});
    PauseRecorder pauses;
    DiagCapture out;
    WaitForRemovableDisconnect(drive.mountpoint, &mounts);
    // The escape sequences switch to bright green for the message and back to the default
    // afterwards.
    QCOMPARE(out.text(), QStringLiteral("\nWaiting for drive /media/bench/VIDLET to disconnect...\n"
                                        "\x1b[92mDrive disconnected!\x1b[0m\n"));
    QCOMPARE(pauses.pauses(), (QList<int>{100, 100}));
}

void TestRemovableDrives::mountTableParsing() {
    // Fields are device, mount point, file system, options and two numbers. A blank, tab or
    // backslash inside a name is written as a backslash and three octal digits: \040, \011 and
    // \134.
    const QByteArray table =
        "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
        "/dev/nvme0n1p2 / ext4 rw,relatime,errors=remount-ro 0 0\n"
        "/dev/sdb1 /media/bench/VIDLET\\040TV vfat "
        "rw,nosuid,nodev,relatime,uid=1000,gid=1000,fmask=0022,dmask=0022 0 0\n"
        "/dev/sdc1 /mnt/tab\\011and\\134slash vfat ro,relatime 0 0\n"
        "broken line\n";
    const QList<DiskPartition> parts = parseMountTable(table);
    // Five lines give four records, because "broken line" has only two fields and is dropped
    // without an error.
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[0].mountpoint, QStringLiteral("/sys"));
    QCOMPARE(parts[1].fstype, QStringLiteral("ext4"));
    QCOMPARE(parts[1].opts, QStringLiteral("rw,relatime,errors=remount-ro"));
    // The escape is decoded after the line is split into fields. Decoded earlier, its blank would
    // end the mount point at "VIDLET" and make "TV" the file system.
    QCOMPARE(parts[2].mountpoint, QStringLiteral("/media/bench/VIDLET TV"));
    QCOMPARE(parts[2].fstype, QStringLiteral("vfat"));
    QCOMPARE(parts[2].opts, QStringLiteral("rw,nosuid,nodev,relatime,uid=1000,gid=1000,"
                                           "fmask=0022,dmask=0022"));
    QCOMPARE(parts[3].mountpoint, QStringLiteral("/mnt/tab\tand\\slash"));
    QCOMPARE(parts[3].opts, QStringLiteral("ro,relatime"));

    // The platform's table reads without failing and keeps the same record form.
    for (const DiskPartition& p : SystemMountTable().partitions())
        QVERIFY2(!p.mountpoint.isEmpty() && !p.fstype.isEmpty(), qPrintable(p.mountpoint));
}

void TestRemovableDrives::mountTableFields_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("mountpoint");  // empty: the line holds no partition
    QTest::addColumn<QString>("fstype");
    QTest::addColumn<QString>("opts");
    QTest::newRow("escaped blank")
        << QByteArray("/dev/sdb1 /media/A\\040B vfat rw 0 0") << "/media/A B"
        << "vfat"
        << "rw";
    // A run of tabs and blanks counts as one separator, so no empty field comes between "/media/A"
    // and "vfat".
    QTest::newRow("tabs and runs of blanks between fields")
        << QByteArray("/dev/sdb1\t/media/A  vfat \t rw") << "/media/A"
        << "vfat"
        << "rw";
    // The table has to be split into lines before escapes are decoded, or this line feed would cut
    // the record in two.
    QTest::newRow("escaped line feed")
        << QByteArray("/dev/sdb1 /media/A\\012B vfat rw 0 0") << "/media/A\nB"
        << "vfat"
        << "rw";
    // Found by the fuzzer: the kernel writes these as they are, and they split the field.
    QTest::newRow("vertical tab as it comes")
        << QByteArray("/dev/sdb1 /mnt/tab\v4slash vfat ro,relatime 0 0") << "/mnt/tab\v4slash"
        << "vfat"
        << "ro,relatime";
    // Only blanks and tabs separate fields. Splitting at any white space would give the mount
    // point "/media/VID" and the file system "LET".
    QTest::newRow("carriage return as it comes")
        << QByteArray("/dev/sdb1 /media/VID\rLET vfat rw 0 0") << "/media/VID\rLET"
        << "vfat"
        << "rw";
    QTest::newRow("form feed as it comes")
        << QByteArray("/dev/sdb1 /media/A\fB FAT32 rw,removable 0 0") << "/media/A\fB"
        << "FAT32"
        << "rw,removable";
    // Without the options field there is no record at all, not one with empty options.
    QTest::newRow("three fields") << QByteArray("/dev/sdb1 /media/A vfat") << ""
                                  << ""
                                  << "";
}

void TestRemovableDrives::mountTableFields() {
    QFETCH(QByteArray, line);
    QFETCH(QString, mountpoint);
    QFETCH(QString, fstype);
    QFETCH(QString, opts);
    const QList<DiskPartition> parts = parseMountTable(line + '\n');
    // Returns here because the checks below read the first record, which an unusable line does not
    // produce.
    if (mountpoint.isEmpty()) {
        QVERIFY(parts.isEmpty());
        return;
    }
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts[0].mountpoint, mountpoint);
    QCOMPARE(parts[0].fstype, fstype);
    QCOMPARE(parts[0].opts, opts);
}

void TestRemovableDrives::ejectHandsMountPointToUmount() {
#ifdef Q_OS_WIN
    // Windows ejects through the shell's "Eject" verb of the drive, which says nothing of how it
    // went, and gives it two seconds. A drive that is not there is no failure.
    PauseRecorder pauses;
    DiagCapture out;
    EjectDrive(QStringLiteral("Q:\\"));
    // Only the announcement is expected, even though no such drive need exist.
    QCOMPARE(out.text(), QStringLiteral("Ejecting Q:\\\n"));
    QCOMPARE(pauses.pauses(), QList<int>{2000});
#else
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("umount.log"));
    const QString fake = bin.filePath(QStringLiteral("umount"));
    {
        // The inner block closes the file before it is run: the script would otherwise still sit
        // in the write buffer, and Linux refuses to start a program that is open for writing.
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + QFile::encodeName(log) +
                "'\necho 'unmounted'\n");
    }
    // A newly created file is not executable, and the search through PATH would pass it over.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathPrefix path(bin.path());
    DiagCapture out;

    // The name holds a blank, a semicolon and a command that would create a file. It has to reach
    // umount as plain text, and that file tells whether a shell took it apart.
    const QString mountpoint =
        QStringLiteral("/media/bench/VID LET;touch ") + bin.filePath(QStringLiteral("pwned"));
    EjectDrive(mountpoint);

    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The "1" says that exactly one argument arrived, and the next line that it is the whole mount
    // point.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("1\n") + mountpoint + '\n');
    QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("pwned"))));
    QCOMPARE(out.text(),
             QStringLiteral("Ejecting ") + mountpoint + QStringLiteral("\nunmounted\n"));
#endif
}

void TestRemovableDrives::windowsDrive_data() {
    QTest::addColumn<QString>("mountpoint");
    QTest::addColumn<QString>("drive");
    QTest::newRow("F:\\") << "F:\\"
                          << "F:";
    QTest::newRow("F:/") << "F:/"
                         << "F:";
    // Everything after the colon is dropped, and the letter keeps its case: "e:\mnt\vidlet" gives
    // "e:".
    QTest::newRow("folder on the drive") << "e:\\mnt\\vidlet"
                                         << "e:";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRemovableDrives::windowsDrive() {
    QFETCH(QString, mountpoint);
    QFETCH(QString, drive);
    QCOMPARE(windowsDriveOf(mountpoint), drive);
}

// The records of Windows' drive listing, from the values GetDriveTypeW and
// GetVolumeInformationW report, and what the drive waits make of them.
void TestRemovableDrives::windowsVolumeRecords_data() {
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("fileSystem");
    // False means that the volume gives no record; the test then returns before it uses the
    // columns that follow.
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("opts");
    // The wait and the check differ on purpose, so each has a column: the wait wants a writable
    // removable FAT volume, the check either of those two marks.
    QTest::addColumn<bool>("waitedFor");
    QTest::addColumn<bool>("connected");
    constexpr quint32 ro = WindowsVolume::ReadOnlyVolume;
    // Flags a FAT32 stick reports besides the read-only one: case-preserved names, Unicode.
    constexpr quint32 usual = 0x00000002 | 0x00000004;
    QTest::newRow("FAT32 stick") << quint32(WindowsVolume::Removable) << usual << "FAT32" << true
                                 << "rw,removable" << true << true;
    // The read-only flag turns "rw" into "ro" and leaves the type word alone, so the wait refuses
    // the stick while the check still accepts it.
    QTest::newRow("write-protected FAT stick") << quint32(WindowsVolume::Removable) << (usual | ro)
                                               << "FAT" << true << "ro,removable" << false << true;
    // Writable and removable, but the file system rules it out for both.
    QTest::newRow("exFAT card") << quint32(WindowsVolume::Removable) << usual << "exFAT" << true
                                << "rw,removable" << false << false;
    QTest::newRow("system disk") << quint32(WindowsVolume::Fixed) << usual << "NTFS" << true
                                 << "rw,fixed" << false << false;
    // A FAT32 partition of a fixed disk is no stick, but the check for a given drive takes it.
    QTest::newRow("FAT32 on a fixed disk")
        << quint32(WindowsVolume::Fixed) << usual << "FAT32" << true << "rw,fixed" << false << true;
    QTest::newRow("DVD") << quint32(WindowsVolume::CdRom) << ro << "UDF" << true << "ro,cdrom"
                         << false << false;
    QTest::newRow("network share") << quint32(WindowsVolume::Remote) << usual << "NTFS" << true
                                   << "rw,remote" << false << false;
    // "rw" satisfies the check, but "ramdisk" is not "removable", so the wait does not take it.
    QTest::newRow("RAM disk") << quint32(WindowsVolume::RamDisk) << usual << "FAT32" << true
                              << "rw,ramdisk" << false << true;
    QTest::newRow("no root directory") << quint32(WindowsVolume::NoRootDirectory) << usual
                                       << "FAT32" << false << "" << false << false;
    QTest::newRow("unknown type") << quint32(WindowsVolume::Unknown) << usual << "FAT32" << false
                                  << "" << false << false;
    // A number outside the known types is left out like the unknown type; it gets no made-up type
    // word.
    QTest::newRow("type beyond the documented ones")
        << quint32(7) << usual << "FAT32" << false << "" << false << false;
}

void TestRemovableDrives::windowsVolumeRecords() {
    QFETCH(quint32, type);
    QFETCH(quint32, flags);
    QFETCH(QString, fileSystem);
    QFETCH(bool, listed);
    QFETCH(QString, opts);
    QFETCH(bool, waitedFor);
    QFETCH(bool, connected);
    const QString root = QStringLiteral("F:\\");
    const std::optional<DiskPartition> p =
        partitionOfWindowsVolume(WindowsVolume{root, type, flags, fileSystem});
    // Compared before the early return, so that a record missing by mistake fails here and does
    // not skip the remaining checks unnoticed.
    QCOMPARE(p.has_value(), listed);
    if (!p)
        return;
    QCOMPARE(p->mountpoint, root);
    QCOMPARE(p->fstype, fileSystem);
    QCOMPARE(p->opts, opts);

    // The system disk comes first, as Windows lists C: before F:.
    const DiskPartition systemDisk{QStringLiteral("C:\\"), QStringLiteral("NTFS"),
                                   QStringLiteral("rw,fixed")};
    // One listing serves both calls below, so it has to stay available after the first look.
    const FakeMounts mounts({{systemDisk, *p}});
    QCOMPARE(CheckRemovableConnected(root, &mounts), connected);
    // The wait is run only where it can end. On a row that does not qualify it would look at the
    // same listing again and again.
    if (waitedFor) {
        DiagCapture out;
        QCOMPARE(WaitForRemovableConnect(&mounts), root);
    }
}

void TestRemovableDrives::platformListingHoldsTheTemporaryFolder() {
    // The partition the temporary folder lies on is listed with its file system and the
    // writable mark, in the record form the waits read (on Windows "C:\\", "NTFS", "rw,fixed").
    const QString temp = QDir::cleanPath(QDir::tempPath());
    // The longest matching root so far, with its slash. Several mount points can hold the folder:
    // for "/tmp" both "/" and a separate "/tmp" match, and the longer one is where the files
    // really lie.
    QString best;
    DiskPartition holder;
    for (const DiskPartition& p : SystemMountTable().partitions()) {
        QString root = QDir::fromNativeSeparators(p.mountpoint);
        // The closing slash makes the match stop at whole folder names: "/tm/" does not begin
        // "/tmp/", although "/tm" would. The root "/" has one already and must not get a second.
        if (!root.endsWith(u'/'))
            root += u'/';
        // The folder gets a slash too, so that it matches when it is itself a mount point.
        // Ignoring case suits Windows, where a drive letter may be written either way.
        if ((temp + u'/').startsWith(root, Qt::CaseInsensitive) && root.size() > best.size()) {
            best = root;
            holder = p;
        }
    }
    // Empty means that no listed partition holds the folder, and the record checked below would be
    // blank.
    QVERIFY2(!best.isEmpty(), qPrintable(temp));
    QVERIFY(!holder.fstype.isEmpty());
    // Split at the commas so that "rw" has to be an option of its own and not part of a longer
    // one.
    QVERIFY2(holder.opts.split(u',').contains(QStringLiteral("rw")), qPrintable(holder.opts));
#ifdef Q_OS_WIN
    // A drive root is three characters, such as "C:\". The letter is left open, as the temporary
    // folder may lie on another drive.
    QCOMPARE(holder.mountpoint.size(), 3);
    QCOMPARE(holder.mountpoint.mid(1), QStringLiteral(":\\"));
    QCOMPARE(windowsDriveOf(holder.mountpoint), holder.mountpoint.left(2));
#endif
}

QTEST_GUILESS_MAIN(TestRemovableDrives)
#include "tst_removabledrives.moc"
