// The names of the temporary files a conversion writes, told from every other name, also on the
// conversions' own threads (which must end cleanly on every platform); and which of them no
// living run holds.
#include "common/SafeFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

class TestSafeFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void temporaryNames_data();
    void temporaryNames();
    void temporaryNamesOnAThreadThatEnds();
    void leftOversAreTheFilesNoRunHolds();
};

void TestSafeFiles::temporaryNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("with the output's extension") << ".clip.avi.Ab12cd.part.avi" << true;
    QTest::newRow("without an extension") << ".clip.Ab12cd.part" << true;
    QTest::newRow("empty extension") << ".clip.Ab12cd.part." << true;
    QTest::newRow("a link's other extension") << ".clip.mp4.Zz0099.part.avi" << true;
    QTest::newRow("extension .part") << ".clip.avi.Ab12cd.part.part" << true;
    QTest::newRow("shortest") << ".a.Ab12cd.part" << true;
    QTest::newRow("blanks and non-ASCII in the name") << ".Äpfel 東京.avi.q1W2e3.part.avi" << true;
    QTest::newRow("line feed in the name") << ".a\nb.avi.Ab12cd.part.avi" << true;
    QTest::newRow("not hidden") << "clip.avi.Ab12cd.part.avi" << false;
    QTest::newRow("no name before the random part") << "..Ab12cd.part.avi" << false;
    QTest::newRow("five random characters") << ".clip.avi.Ab12c.part.avi" << false;
    QTest::newRow("seven random characters") << ".clip.avi.Ab12cde.part.avi" << false;
    QTest::newRow("blank in the random part") << ".clip.avi.Ab 2cd.part.avi" << false;
    QTest::newRow("non-ASCII letter in the random part") << ".clip.avi.Äb12cd.part.avi" << false;
    QTest::newRow("extension with a dot") << ".clip.avi.Ab12cd.part.tar.gz" << false;
    QTest::newRow("other tag") << ".clip.avi.Ab12cd.tmp.avi" << false;
    QTest::newRow("tag's case") << ".clip.avi.Ab12cd.PART.avi" << false;
    QTest::newRow("an output itself") << "clip.avi" << false;
    QTest::newRow("hidden output") << ".clip.avi" << false;
    QTest::newRow("just the tag") << ".part" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSafeFiles::temporaryNames() {
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(safefiles::isTemporaryOutputName(name), temporary);
}

void TestSafeFiles::temporaryNamesOnAThreadThatEnds() {
    // As a conversion's thread looks for the left-overs beside its output and then ends (the
    // Windows build crashed at that end while a regular expression told the names).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("clip.avi"));
    for (int i = 0; i < 5; ++i) {
        QStringList found;
        std::thread t([&] {
            safefiles::TemporaryOutput temporary;
            QString error;
            if (!temporary.create(output, error))
                return;
            found = safefiles::leftOverTemporaries(output);
            found.removeAll(temporary.path());
        });
        t.join();
        QCOMPARE(found, QStringList());
    }
}

void TestSafeFiles::leftOversAreTheFilesNoRunHolds() {
    // Beside one output: the file of a run that was killed (nobody holds it), another output's
    // that begins alike, a living run's, and those of runs that ended, renamed or removed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("clip.avi"));
    const QString killed = dir.filePath(QStringLiteral(".clip.avi.Ab12Cd.part.avi"));
    for (const QString& path :
         {killed, dir.filePath(QStringLiteral(".clip.avi.x.avi.Ef34Gh.part.avi"))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("partial"), 7);
    }
    safefiles::TemporaryOutput living;
    safefiles::TemporaryOutput renamed;
    safefiles::TemporaryOutput removed;
    QString error;
    for (safefiles::TemporaryOutput* run : {&living, &renamed, &removed})
        QVERIFY2(run->create(output, error), qPrintable(error));
    QVERIFY2(renamed.commit(error), qPrintable(error));
    removed.discard();

    QCOMPARE(safefiles::leftOverTemporaries(output), QStringList{killed});
    QVERIFY(QFileInfo::exists(living.path()));
    QVERIFY(QFileInfo::exists(output));
}

QTEST_GUILESS_MAIN(TestSafeFiles)
#include "tst_safefiles.moc"
