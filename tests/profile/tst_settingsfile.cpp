// The settings file text and its import rules.
#include "profile/SettingsFile.h"
#include "support/DiagCapture.h"
#include "support/SystemFaults.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
// Checks the settings file in both directions and its reading from disk. dumpJSONSettingsStr turns
// a profile into one line of JSON, loadJSONSettings puts such bytes back into a profile, and
// readSettingsFile fetches the bytes under a size limit. The import parses the whole text before
// it touches the profile, then sets eleven fields in the order of the text below. It ends as
// Refused with nothing changed, as Stopped with the earlier fields kept, or as Complete. Several
// tests replace parts of this text, so its spacing and key order matter to them.
const QString kFreshStart = QStringLiteral(
    "{\"outputFormat\": 1, \"videoBitDepth\": 16, \"normalizeAudio\": 1, \"audioEnable\": 1, "
    "\"TVTypeOption\": 3, \"videoWindowOption\": 3, \"outputWidth\": 210, \"outputHeight\": 135, "
    "\"outputFrameRate\": 24.0, \"outputAudioSampleRate\": 10000, \"outputBytesPerSecond\": "
    "187500}");

// The codes are set first because calculatedVideoData derives the other five fields from them; the
// result is the profile that kFreshStart spells out.
void startProfile(ProfileSnapshot& p) {
    p.TVTypeOption = 3;
    p.videoWindowOption = 3;
    p.audioEnable = 1;
    p.videoBitDepth = 16;
    p.outputFormat = 1;
    p.normalizeAudio = 1;
    p = calculatedVideoData(p);
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshStartExport();
    void exportKeepsNumberKinds_data();
    void exportKeepsNumberKinds();
    void roundTrip_data();
    void roundTrip();
    void orderAndExtraKeysDoNotMatter();
    void refusedBeforeChangingAnything_data();
    void refusedBeforeChangingAnything();
    void stopsAtMissingKey();
    void wrongKindStopsThere_data();
    void wrongKindStopsThere();
    void importKeepsFileNumberKinds();
    void readingTheFile_data();
    void readingTheFile();
};

// The export returns the text and also writes it as one diagnostic line, so the capture has to
// exist before the call.
void TestSettingsFile::freshStartExport() {
    ProfileSnapshot p;
    startProfile(p);
    DiagCapture out;
    const QString text = dumpJSONSettingsStr(p);
    QCOMPARE(text, kFreshStart);
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    QCOMPARE(out.lines(), QStringList{kFreshStart});
}

// The number kind of a key depends on the format: the sound rate is 10000 for AVI and MP4 but
// 30720.0 for RVF, and the byte rate is an integer for AVI alone.
void TestSettingsFile::exportKeepsNumberKinds_data() {
    QTest::addColumn<int>("tv");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("tail");
    QTest::newRow("plus rvf") << 3 << 2
                              << "\"outputFrameRate\": 30.0, \"outputAudioSampleRate\": 30720.0, "
                                 "\"outputBytesPerSecond\": 1762440.0}";
    QTest::newRow("plus mp4") << 3 << 3
                              << "\"outputFrameRate\": 24.0, \"outputAudioSampleRate\": 10000, "
                                 "\"outputBytesPerSecond\": 16384.0}";
    QTest::newRow("nano avi") << 2 << 1
                              << "\"outputFrameRate\": 24.0, \"outputAudioSampleRate\": 10000, "
                                 "\"outputBytesPerSecond\": 37500}";
}

void TestSettingsFile::exportKeepsNumberKinds() {
    QFETCH(int, tv);
    QFETCH(int, format);
    QFETCH(QString, tail);
    ProfileSnapshot p;
    startProfile(p);
    p.TVTypeOption = tv;
    p.outputFormat = format;
    p = calculatedVideoData(p);
    DiagCapture quiet;
    QVERIFY2(dumpJSONSettingsStr(p).endsWith(tail), qPrintable(dumpJSONSettingsStr(p)));
}

void TestSettingsFile::roundTrip_data() {
    QTest::addColumn<int>("tv");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bits");
    QTest::newRow("plus avi") << 3 << 1 << 16;
    QTest::newRow("nano rvf 8 bit") << 2 << 2 << 8;
    QTest::newRow("plus mp4") << 3 << 3 << 16;
    QTest::newRow("builder rvf") << 1 << 2 << 16;
}

void TestSettingsFile::roundTrip() {
    QFETCH(int, tv);
    QFETCH(int, format);
    QFETCH(int, bits);
    ProfileSnapshot source;
    startProfile(source);
    source.TVTypeOption = tv;
    source.outputFormat = format;
    source.videoBitDepth = bits;
    source.videoWindowOption = 2;
    source.normalizeAudio = 0;
    source = calculatedVideoData(source);
    DiagCapture quiet;
    const QString text = dumpJSONSettingsStr(source);

    ProfileSnapshot target;
    QBuffer file;
    file.setData(text.toUtf8());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const SettingsImport result = loadJSONSettings(target, file.readAll());
    QCOMPARE(result.status, SettingsImport::Status::Complete);
    QCOMPARE(result.fieldsSet, 11);
    QCOMPARE(target, source);
    // A second export with the same text shows that the number kinds survived too: 187500 does not
    // come back as 187500.0.
    QCOMPARE(dumpJSONSettingsStr(target), text);
}

void TestSettingsFile::orderAndExtraKeysDoNotMatter() {
    // Keys are looked up by name at the top level, so the outputWidth of 1 inside "nested" is not
    // taken.
    const QByteArray shuffled =
        "{\n  \"outputBytesPerSecond\": 187500, \"comment\": \"made by hand\",\n"
        "  \"outputAudioSampleRate\": 10000, \"outputFrameRate\": 24.0, \"outputHeight\": 135,\n"
        "  \"nested\": {\"outputWidth\": 1, \"list\": [1, 2.5]},\n"
        "  \"outputWidth\": 210, \"videoWindowOption\": 3, \"TVTypeOption\": 3,\n"
        "  \"audioEnable\": 1, \"normalizeAudio\": 1, \"videoBitDepth\": 16, \"outputFormat\": "
        "1\n}";
    ProfileSnapshot imported;
    QCOMPARE(loadJSONSettings(imported, shuffled).status, SettingsImport::Status::Complete);
    ProfileSnapshot fresh;
    startProfile(fresh);
    QCOMPARE(imported, fresh);
}

void TestSettingsFile::refusedBeforeChangingAnything_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray valid = kFreshStart.toUtf8();
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + valid;
    QTest::newRow("invalid json") << QByteArray("{\"outputFormat\": 1,");
    QTest::newRow("json array") << QByteArray("[1, 2, 3]");
    // The bad bytes are in the value of a key that the import does not use, and still the whole
    // file is refused.
    QTest::newRow("not utf-8") << QByteArray("{\"outputFormat\": 2, \"x\": \"\xFF\xFE\"}");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("nan literal") << QByteArray("{\"outputFormat\": NaN}");
    // Well-formed JSON, but past the largest double, about 1.8e308.
    QTest::newRow("number out of range") << QByteArray("{\"outputFormat\": 1e999}");
}

void TestSettingsFile::refusedBeforeChangingAnything() {
    QFETCH(QByteArray, content);
    ProfileSnapshot p;
    startProfile(p);
    // The code changes without a new calculation, which leaves the Nano with the 210 x 135 of the
    // Plus. Importing the text behind the byte-order mark would set the model back to 3, and
    // recalculating would give 64 x 64, so either would show.
    p.TVTypeOption = 2;
    const ProfileSnapshot before = p;
    const SettingsImport result = loadJSONSettings(p, content);
    QCOMPARE(result.status, SettingsImport::Status::Refused);
    QVERIFY(!result.problem.isEmpty());
    QCOMPARE(result.fieldsSet, 0);
    QCOMPARE(p, before);
}

// The import sets fields as it goes and does not roll back. Six keys come before outputWidth, so
// the profile ends with the file's codes beside its old figures, and the status tells the caller
// so.
void TestSettingsFile::stopsAtMissingKey() {
    ProfileSnapshot p;
    startProfile(p);
    const QByteArray noWidth =
        "{\"outputFormat\": 2, \"videoBitDepth\": 8, \"normalizeAudio\": 0, \"audioEnable\": 0, "
        "\"TVTypeOption\": 2, \"videoWindowOption\": 1, \"outputHeight\": 64, "
        "\"outputFrameRate\": 30.0, \"outputAudioSampleRate\": 30720.0, "
        "\"outputBytesPerSecond\": 307200.0}";
    const SettingsImport result = loadJSONSettings(p, noWidth);
    QCOMPARE(result.status, SettingsImport::Status::Stopped);
    QCOMPARE(result.fieldsSet, 6);
    QVERIFY(result.problem.contains(QStringLiteral("outputWidth")));
    const ProfileSnapshot s = p;
    QCOMPARE(s.outputFormat, 2);
    QCOMPARE(s.videoBitDepth, 8);
    QCOMPARE(s.normalizeAudio, 0);
    QCOMPARE(s.audioEnable, 0);
    QCOMPARE(s.TVTypeOption, 2);
    QCOMPARE(s.videoWindowOption, 1);
    // Nothing after the missing key, and no recomputation.
    QCOMPARE(s.outputWidth, 210);
    // The file does have an outputHeight of 64, but it comes after the missing key in the import
    // order.
    QCOMPARE(s.outputHeight, 135);
    QCOMPARE(s.outputFrameRate, Number::real(24.0));
    QCOMPARE(s.outputBytesPerSecond, Number::integer(187500));
}

// fieldsBefore is the key's place in the import order, counted from 0: outputFormat is 0 and
// outputBytesPerSecond is 10. A new or moved field shifts these numbers.
void TestSettingsFile::wrongKindStopsThere_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("fieldsBefore");
    QTest::newRow("text code") << "outputFormat"
                               << "\"2\"" << 0;
    QTest::newRow("boolean code") << "normalizeAudio"
                                  << "true" << 2;
    QTest::newRow("null code") << "TVTypeOption"
                               << "null" << 4;
    QTest::newRow("object width") << "outputWidth"
                                  << "{\"w\": 1}" << 6;
    QTest::newRow("array rate") << "outputFrameRate"
                                << "[24]" << 8;
    // A whole number, but past 2147483647, the largest value of a 32-bit int.
    QTest::newRow("code too large") << "videoWindowOption"
                                    << "99999999999" << 5;
    QTest::newRow("code with fraction") << "videoBitDepth"
                                        << "8.5" << 1;
    // About 1e20, while a signed 64-bit integer ends near 9.22e18; it is not taken as a real
    // instead.
    QTest::newRow("rate beyond 64 bits") << "outputBytesPerSecond"
                                         << "99999999999999999999" << 10;
    // Found by the fuzzer: the parser takes the last of two equal keys, and ".2" for 0.2.
    QTest::newRow("code given again as .2") << "videoWindowOption"
                                            << "3, \"videoWindowOption\": .2" << 5;
}

void TestSettingsFile::wrongKindStopsThere() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, fieldsBefore);
    QString text = kFreshStart;
    // The format becomes 2 so that the last check can tell a value taken from the file from the
    // construction value 0.
    text.replace(QStringLiteral("\"outputFormat\": 1"), QStringLiteral("\"outputFormat\": 2"));
    const qsizetype at = text.indexOf(QLatin1Char('"') + key + QLatin1Char('"'));
    QVERIFY(at >= 0);
    const qsizetype valueStart = text.indexOf(QStringLiteral(": "), at) + 2;
    // A value runs to the next comma. outputBytesPerSecond is last and has none, so its value ends
    // just before the closing brace.
    qsizetype valueEnd = text.indexOf(QLatin1Char(','), valueStart);
    if (valueEnd < 0)
        valueEnd = text.size() - 1;
    text.replace(valueStart, valueEnd - valueStart, value);

    ProfileSnapshot p;
    const SettingsImport result = loadJSONSettings(p, text.toUtf8());
    QCOMPARE(result.status, SettingsImport::Status::Stopped);
    QCOMPARE(result.wrongKindKey, key);
    QCOMPARE(result.fieldsSet, fieldsBefore);
    if (fieldsBefore > 0)
        QCOMPARE(p.outputFormat, 2);
    else
        QCOMPARE(p.outputFormat, 0);
}

// The kind of the sound rate and the byte rate comes from how the number is written: 2.2e4 is
// whole but has an exponent, so it is real. The import does not recalculate, or the frame rate of
// 25 would go back to the table's 24.
void TestSettingsFile::importKeepsFileNumberKinds() {
    ProfileSnapshot p;
    QString text = kFreshStart;
    text.replace(QStringLiteral("\"outputFrameRate\": 24.0"),
                 QStringLiteral("\"outputFrameRate\": 25"));
    text.replace(QStringLiteral("\"outputAudioSampleRate\": 10000"),
                 QStringLiteral("\"outputAudioSampleRate\": 2.2e4"));
    QCOMPARE(loadJSONSettings(p, text.toUtf8()).status, SettingsImport::Status::Complete);
    QCOMPARE(p.outputFrameRate, Number::real(25.0));  // a frame rate is always real
    QCOMPARE(p.outputAudioSampleRate, Number::real(22000.0));
    QCOMPARE(p.outputBytesPerSecond, Number::integer(187500));
}

// main needs only the class declaration, so the last two functions can follow it.
QTEST_GUILESS_MAIN(TestSettingsFile)
void TestSettingsFile::readingTheFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("problem");  // empty: read
    QTest::newRow("an exported file") << "file" << qint64(kFreshStart.size()) << "";
    // The limit is inclusive: 65536 bytes are read, 65537 are not.
    QTest::newRow("exactly 64 KiB") << "file" << qint64(64 * 1024) << "";
#ifndef Q_OS_WIN  // QFile::link makes a shortcut (.lnk) there, a file of its own
    QTest::newRow("a link to a file") << "link" << qint64(kFreshStart.size()) << "";
#endif
    QTest::newRow("one byte over 64 KiB")
        << "file" << qint64(64 * 1024 + 1) << "larger than 64 KiB";
    QTest::newRow("100 MB") << "file" << qint64(100) * 1024 * 1024 << "larger than 64 KiB";
    QTest::newRow("missing") << "missing" << qint64(0) << "No such file or directory";
#ifndef Q_OS_WIN
    // The device reports a size of 0, so a check of the size alone would not stop the read.
    QTest::newRow("/dev/zero, which never ends")
        << "/dev/zero" << qint64(0) << "not a regular file";
    // A plain open of a FIFO for reading blocks until something opens it for writing, so a reader
    // that did this would hang the test.
    QTest::newRow("a FIFO, which waits for a writer")
        << "fifo" << qint64(0) << "not a regular file";
    QTest::newRow("a folder") << "folder" << qint64(0) << "not a regular file";
#endif
}

void TestSettingsFile::readingTheFile() {
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("settings.json"));
    QByteArray content;
    if (kind == u"file" || kind == u"link") {
        content = kFreshStart.toUtf8();
        // For a link the text goes into real.json, and path stays free for the link itself.
        QFile f(kind == u"link" ? dir.filePath(QStringLiteral("real.json")) : path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (size != content.size()) {
            // Sparse beyond the text: no 100 MB are written to make a 100 MB file.
            QVERIFY(f.resize(size));
            // The added part of the file reads as zero bytes, so the expected content grows in the
            // same way.
            content.resize(size, '\0');
        }
        if (kind == u"link")
            QVERIFY(QFile::link(f.fileName(), path));
    } else if (kind == u"/dev/zero" || kind == u"fifo") {
        path = faults::makeHostileFile(kind, path);
        QVERIFY(!path.isEmpty());
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    }
    const SettingsFileRead read = readSettingsFile(path);
    QCOMPARE(read.problem, problem);
    QCOMPARE(read.ok(), problem.isEmpty());
    // With a problem the content must be empty, so a caller does not get the first part of a file
    // that is too large.
    QCOMPARE(read.content, problem.isEmpty() ? content : QByteArray());
}

#include "tst_settingsfile.moc"
