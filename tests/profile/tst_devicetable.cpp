// The table of models, formats and scaling modes: the relations between a row's facts that the
// estimates and the argument lists rely on, and the lookups' answers for codes outside it.
#include "profile/DeviceTable.h"
#include "profile/VideoOutputSettings.h"

#include <QSet>
#include <QtTest>

class TestDeviceTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelRows_data();
    void modelRows();
    void rowsAreDistinct();
    void rvfAudioFollowsTheFrames();
    void lookupsOutsideTheTable();
    void optionListsAreTheRows();
};

void TestDeviceTable::modelRows_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < 3; ++i)
        QTest::newRow(kModels[i].name) << i;
}

void TestDeviceTable::modelRows() {
    QFETCH(int, index);
    const ModelRow& row = kModels[index];
    // The AVI estimate is the AVI list's bit rate ("1500k": thousands of bits) in bytes.
    QString rate = QLatin1String(row.aviBitRate);
    QVERIFY(rate.endsWith(u'k'));
    rate.chop(1);
    bool ok = false;
    QCOMPARE(rate.toLongLong(&ok) * 1000 / 8, row.aviBytesPerSecond);
    QVERIFY(ok);
    // The MP4 players' frame fits on the screen, so the picture is never cut.
    QVERIFY(row.mp4Width > 0 && row.mp4Width <= row.width);
    QVERIFY(row.mp4Height > 0 && row.mp4Height <= row.height);
    QCOMPARE(row.mp4BytesPerSecond > 0.0, row.takesMP4);
    QCOMPARE(findModel(row.code), &row);
}

void TestDeviceTable::rowsAreDistinct() {
    QSet<int> codes;
    QSet<QString> labels;
    QSet<QString> names;
    QSet<QString> extensions;
    for (const ModelRow& row : kModels) {
        codes << row.code;
        labels << QLatin1String(row.label);
        names << QLatin1String(row.name);
    }
    QCOMPARE(codes.size(), 3);
    QCOMPARE(labels.size(), 3);
    QCOMPARE(names.size(), 3);
    codes.clear();
    labels.clear();
    names.clear();
    for (const FormatRow& row : kFormats) {
        codes << row.code;
        labels << QLatin1String(row.label);
        names << QLatin1String(row.name);
        extensions << QLatin1String(row.extension);
        // The window's label is the extension in capitals; the command line's name is without
        // the dot.
        QCOMPARE(QString::fromLatin1(row.label), QString::fromLatin1(row.extension).toUpper());
        QCOMPARE(QString::fromLatin1(row.name), QString::fromLatin1(row.extension).mid(1));
        QCOMPARE(findFormat(row.code), &row);
    }
    QCOMPARE(codes.size(), 3);
    QCOMPARE(extensions.size(), 3);
    codes.clear();
    for (const ScalingRow& row : kScalings) {
        codes << row.code;
        QCOMPARE(findScaling(row.code), &row);
    }
    QCOMPARE(codes.size(), 3);
}

void TestDeviceTable::rvfAudioFollowsTheFrames() {
    // One audio block per frame: the device plays the sound at frame rate x block size.
    const FormatRow& rvf = formatOrAVI(OutputFormat::RVF);
    QCOMPARE(rvf.audioSampleRate, Number::real(rvf.frameRate.value * double(rvf.samplesPerFrame)));
    QCOMPARE(ProfileSnapshot::rvfAudioSampleCountPerFrame, rvf.samplesPerFrame);
    QVERIFY(formatOrAVI(OutputFormat::MP4).videoBitRate != nullptr);
}

void TestDeviceTable::lookupsOutsideTheTable() {
    QVERIFY(!findModel(0));
    QVERIFY(!findFormat(4));
    QVERIFY(!findScaling(-1));
    QCOMPARE(formatOrAVI(0).code, OutputFormat::AVI);
    QCOMPARE(scalingOrFill(7).code, ScalingMode::Fill);
    // A job with a code outside the table converts for the model of its frame height.
    QCOMPARE(modelForFrame(9, kModels[0].height).code, kModels[0].code);
    QCOMPARE(modelForFrame(9, kModels[1].height).height, kModels[1].height);
    QCOMPARE(modelForFrame(9, 1).code, kModels[0].code);
    QCOMPARE(modelForFrame(TVType::Builder, kModels[0].height).code, TVType::Builder);
}

void TestDeviceTable::optionListsAreTheRows() {
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(TVTypes[i].code, kModels[i].code);
        QCOMPARE(QLatin1String(TVTypes[i].label), QLatin1String(kModels[i].label));
        QCOMPARE(QLatin1String(TVTypes[i].name), QLatin1String(kModels[i].name));
        QCOMPARE(formatTypes[i].code, kFormats[i].code);
        QCOMPARE(QLatin1String(formatTypes[i].label), QLatin1String(kFormats[i].label));
        QCOMPARE(ScalingTypes[i].code, kScalings[i].code);
        QCOMPARE(QLatin1String(ScalingTypes[i].name), QLatin1String(kScalings[i].name));
    }
}

QTEST_GUILESS_MAIN(TestDeviceTable)
#include "tst_devicetable.moc"
