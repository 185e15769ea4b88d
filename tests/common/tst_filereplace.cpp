// The rename of a finished file over the one it replaces, and the reason given when Windows
// refuses it because another program holds the file open.
#include "common/FileReplace.h"
#include "common/SafeFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestFileReplace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesAFileAnotherProgramReads();
    void failureKeepsBothFiles();
    void windowsReasons_data();
    void windowsReasons();
};

void TestFileReplace::replacesAFileAnotherProgramReads() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("Äpfel clip.avi"));
    const QString temporary = dir.filePath(QStringLiteral(".Äpfel clip.avi.Ab12cd.part.avi"));
    QVERIFY(writeFile(output, "old run"));
    QVERIFY(writeFile(temporary, "new run"));
    // A player that has the old file open.
    QFile player(output);
    QVERIFY(player.open(QIODevice::ReadOnly));
    const QString problem = replaceFile(temporary, output);
#ifdef Q_OS_WIN
    // Windows keeps the name of a file that is open without leave to delete it: the output
    // stays as it was, the new run's file stays for the user, and the reason says what to do.
    QCOMPARE(problem, windowsReplaceProblem(32, QString()));
    QCOMPARE(readFile(temporary), QByteArray("new run"));
    QCOMPARE(player.readAll(), QByteArray("old run"));
    player.close();
    // A player that lets nobody write either: the output cannot even be opened for the next
    // run, and the reason says why.
    const HANDLE strict =
        CreateFileW(reinterpret_cast<const wchar_t*>(output.utf16()), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(strict != INVALID_HANDLE_VALUE);
    QCOMPARE(heldOpenElsewhere(output), windowsReplaceProblem(32, QString()));
    QFile next(output);
    QString error;
    QVERIFY(!safefiles::openForWriting(next, true, error));
    QCOMPARE(error, windowsReplaceProblem(32, QString()));
    CloseHandle(strict);
    QCOMPARE(heldOpenElsewhere(output), std::nullopt);
    QCOMPARE(replaceFile(temporary, output), QString());
    QCOMPARE(readFile(output), QByteArray("new run"));
#else
    // The player keeps reading the old bytes; the name has the new ones.
    QCOMPARE(problem, QString());
    QCOMPARE(readFile(output), QByteArray("new run"));
    QCOMPARE(player.readAll(), QByteArray("old run"));
    QCOMPARE(heldOpenElsewhere(output), std::nullopt);
#endif
    QVERIFY(!QFile::exists(temporary));
}

void TestFileReplace::failureKeepsBothFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("clip.avi"));
    QVERIFY(writeFile(output, "old run"));
    const QString problem = replaceFile(dir.filePath(QStringLiteral("gone.part.avi")), output);
    // The system's own words for a missing file.
    QVERIFY(!problem.isEmpty());
    QVERIFY(problem != windowsReplaceProblem(32, QString()));
    QCOMPARE(readFile(output), QByteArray("old run"));
}

void TestFileReplace::windowsReasons_data() {
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("reason");
    const QString heldOpen = QStringLiteral(
        "the file is open in another program (a video player?): close it there and convert "
        "again");
    QTest::newRow("access denied") << quint32(5) << "Access is denied." << heldOpen;
    QTest::newRow("sharing violation")
        << quint32(32)
        << "The process cannot access the file because it is being used by another process."
        << heldOpen;
    QTest::newRow("lock violation") << quint32(33) << "" << heldOpen;
    QTest::newRow("disk full") << quint32(112) << "There is not enough space on the disk."
                               << "There is not enough space on the disk.";
    QTest::newRow("no text from the system") << quint32(1234) << ""
                                             << "error 1234";
}

void TestFileReplace::windowsReasons() {
    QFETCH(quint32, code);
    QFETCH(QString, systemText);
    QFETCH(QString, reason);
    QCOMPARE(windowsReplaceProblem(code, systemText), reason);
}

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
