// Two names of one file: by the file's identity (a hard link, a symbolic link, a folder reached
// twice), and by names compared as a file system that ignores case compares them.
#include "common/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool hardLink(const QString& existing, const QString& link) {
#ifdef Q_OS_WIN
    return CreateHardLinkW(reinterpret_cast<const wchar_t*>(link.utf16()),
                           reinterpret_cast<const wchar_t*>(existing.utf16()), nullptr);
#else
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) ==
           0;
#endif
}

}  // namespace

class TestFileIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void identityOfFilesOnDisk();
    void identityThroughSymbolicLinks();
    void windowsRecords();
    void namesAsTheFileSystemComparesThem_data();
    void namesAsTheFileSystemComparesThem();
};

void TestFileIdentity::identityOfFilesOnDisk() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString clip = dir.filePath(QStringLiteral("clip.avi"));
    QFile f(clip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    const QString hardLinked = dir.filePath(QStringLiteral("other name Äpfel.avi"));
    QVERIFY(hardLink(clip, hardLinked));
    const QString copy = dir.filePath(QStringLiteral("copy.avi"));
    QVERIFY(QFile::copy(clip, copy));

    const std::optional<FileIdentity> original = fileIdentityOf(clip);
    QVERIFY(original);
    QCOMPARE(fileIdentityOf(hardLinked), original);
    QCOMPARE(fileIdentityOf(dir.path() + QStringLiteral("/./clip.avi")), original);
    QCOMPARE(fileIdentityOf(QDir::toNativeSeparators(clip)), original);
    // Another spelling of the name is the file where names ignore case, and no file elsewhere.
    const std::optional<FileIdentity> upper =
        fileIdentityOf(dir.filePath(QStringLiteral("CLIP.AVI")));
    if (fileNameCase() == Qt::CaseInsensitive)
        QCOMPARE(upper, original);
    else
        QCOMPARE(upper, std::nullopt);
    QVERIFY(fileIdentityOf(copy));
    QVERIFY(fileIdentityOf(copy) != original);
    QCOMPARE(qHash(*fileIdentityOf(hardLinked)), qHash(*original));

    QCOMPARE(fileIdentityOf(dir.filePath(QStringLiteral("missing.avi"))), std::nullopt);
    QCOMPARE(fileIdentityOf(QString()), std::nullopt);
    // A folder has one too: a tree reached twice is known.
    QVERIFY(fileIdentityOf(dir.path()));
    QCOMPARE(fileIdentityOf(dir.path() + QStringLiteral("/")), fileIdentityOf(dir.path()));
    QVERIFY(fileIdentityOf(dir.path()) != original);
}

void TestFileIdentity::identityThroughSymbolicLinks() {
#ifdef Q_OS_WIN
    // QFile::link makes a shell shortcut there, which is a file of its own and no link.
    const bool symbolicLinks = false;
#else
    const bool symbolicLinks = true;
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString clip = dir.filePath(QStringLiteral("clip.avi"));
    QFile f(clip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString link = dir.filePath(QStringLiteral("Äpfel.avi"));
    QVERIFY(QFile::link(clip, link));
    QCOMPARE(fileIdentityOf(link) == fileIdentityOf(clip), symbolicLinks);
    const QString dangling = dir.filePath(QStringLiteral("dangling.avi"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dangling));
    QCOMPARE(fileIdentityOf(dangling) == std::nullopt, symbolicLinks);
}

void TestFileIdentity::windowsRecords() {
    // As GetFileInformationByHandle reports them: the volume's serial number and the file
    // index in two halves.
    const FileIdentity a = windowsFileIdentity(0x1234abcdu, 0x00010002u, 0x00000003u);
    QCOMPARE(a.volume, quint64(0x1234abcdu));
    QCOMPARE(a.index, quint64(0x0001000200000003ull));
    QCOMPARE(windowsFileIdentity(0x1234abcdu, 0x00010002u, 0x00000003u), a);
    // The halves are not interchangeable, and a second volume's file of the same index is
    // another file.
    QVERIFY(windowsFileIdentity(0x1234abcdu, 0x00000003u, 0x00010002u) != a);
    QVERIFY(windowsFileIdentity(0x1234abceu, 0x00010002u, 0x00000003u) != a);
    // The low half's top bit stays in the low half.
    QCOMPARE(windowsFileIdentity(1, 0, 0x80000000u).index, quint64(0x80000000u));
}

void TestFileIdentity::namesAsTheFileSystemComparesThem_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("sameIgnoringCase");
    QTest::addColumn<bool>("sameWithCase");
    QTest::newRow("one spelling") << "C:/Clips/clip.avi"
                                  << "C:/Clips/clip.avi" << true << true;
    QTest::newRow("extension's case") << "C:/Clips/clip.AVI"
                                      << "C:/Clips/clip.avi" << true << false;
    QTest::newRow("drive letter and folder") << "c:/clips/Clip.avi"
                                             << "C:/CLIPS/clip.avi" << true << false;
    QTest::newRow("umlauts") << "D:/Äpfel/ÖL.mp4"
                             << "D:/äpfel/öl.mp4" << true << false;
    QTest::newRow("Greek and Cyrillic") << "D:/ΣΟΦΙΑ/Видео.mov"
                                        << "D:/σοφια/видео.mov" << true << false;
    QTest::newRow("other name") << "C:/Clips/clip1.avi"
                                << "C:/Clips/clip2.avi" << false << false;
    QTest::newRow("accent is no case") << "C:/Clips/cafe.avi"
                                       << "C:/Clips/café.avi" << false << false;
}

void TestFileIdentity::namesAsTheFileSystemComparesThem() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, sameIgnoringCase);
    QFETCH(bool, sameWithCase);
    QCOMPARE(fileNameKey(a, Qt::CaseInsensitive) == fileNameKey(b, Qt::CaseInsensitive),
             sameIgnoringCase);
    QCOMPARE(fileNameKey(a, Qt::CaseSensitive) == fileNameKey(b, Qt::CaseSensitive), sameWithCase);
    // As the platform's usual file systems compare them: case apart on Linux, not on Windows.
    QCOMPARE(fileNameKey(a) == fileNameKey(b),
             fileNameCase() == Qt::CaseInsensitive ? sameIgnoringCase : sameWithCase);
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
