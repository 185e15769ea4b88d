// FFmpeg's time texts: one to three fields with signs and fractions, "N/A" in its two
// meanings, and the "time=" field of real progress lines.
#include "ffmpeg/ProgressTime.h"

#include <QtTest>

using FfmpegTime::NotAvailable;
using Seconds = std::optional<double>;
// Makes the optional known to Qt's meta-type system, through which the test tables store a column
// and QFETCH hands it back. It has to stand outside any class or function and ahead of the first
// addColumn<Seconds>.
Q_DECLARE_METATYPE(Seconds)

class TestProgressTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseTime_data();
    void parseTime();
    void progressLines_data();
    void progressLines();
    void frameCounts_data();
    void frameCounts();
};

void TestProgressTime::parseTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("naUnreadable");
    QTest::addColumn<Seconds>("seconds");
    const Seconds none;
    QTest::newRow("N/A in a progress line") << "N/A" << false << Seconds(0.0);
    // The same text as the row above with the other meaning chosen: here N/A gives no value, there
    // it counts as zero seconds.
    QTest::newRow("N/A in the decode fallback") << "N/A" << true << none;
    QTest::newRow("three fields") << "00:00:07.20" << false << Seconds(7.2);
    // 1 * 3600 + 2 * 60 + 5.4 = 3725.4; the hours need no leading zero.
    QTest::newRow("three fields, hours") << "1:02:05.40" << false << Seconds(3725.4);
    QTest::newRow("100 hours") << "100:00:00.00" << false << Seconds(360000.0);
    QTest::newRow("one field") << "95.5" << false << Seconds(95.5);
    QTest::newRow("one field, negative") << "-3.25" << false << Seconds(-3.25);
    QTest::newRow("two fields") << "01:30.5" << false << Seconds(90.5);
    // More than three fields give 0.0, which is a value, unlike the unreadable texts further down
    // that give none.
    QTest::newRow("four fields") << "00:00:00:01" << false << Seconds(0.0);
    QTest::newRow("five fields") << "1:2:3:4:5" << false << Seconds(0.0);
    // FFmpeg writes one sign before the hours; it is the sign of the whole time.
    QTest::newRow("minus before the hours") << "-00:00:01.50" << false << Seconds(-1.5);
    // The sign covers the sum, -(60 + 30) = -90; applied to the minutes alone it would give -30.
    QTest::newRow("minus before minutes:seconds") << "-01:30" << false << Seconds(-90.0);
    QTest::newRow("minus with hours") << "-01:00:00.00" << false << Seconds(-3600.0);
    QTest::newRow("plus before the hours") << "+00:00:02" << false << Seconds(2.0);
    QTest::newRow("unreadable field") << "00:0x:07" << false << none;
    QTest::newRow("empty") << "" << false << none;
    QTest::newRow("empty field") << "00::07" << false << none;
    QTest::newRow("sign alone") << "-:00:07" << false << none;
    QTest::newRow("infinity") << "inf" << false << none;
    QTest::newRow("not a number") << "00:00:nan" << false << none;
}

void TestProgressTime::parseTime() {
    QFETCH(QString, text);
    QFETCH(bool, naUnreadable);
    QFETCH(Seconds, seconds);
    const Seconds got =
        FfmpegTime::parseTime(text, naUnreadable ? NotAvailable::Unreadable : NotAvailable::Zero);
    // Comes before the values are compared: QCOMPARE leaves the function when it fails, so below
    // this line both optionals are filled or both are empty, and got is not dereferenced while
    // empty.
    QCOMPARE(got.has_value(), seconds.has_value());
    if (seconds)
        QCOMPARE(*got, *seconds);
}

void TestProgressTime::progressLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<Seconds>("seconds");
    QTest::newRow("AVI job report")
        << "frame=   48 fps=0.0 q=2.0 size=     256kB time=00:00:02.00 bitrate=1048.6kbits/s "
           "speed=3.97x"
        << Seconds(2.0);
    // Only the time field matters: N/A in the size and bitrate fields does not make the line
    // unreadable.
    QTest::newRow("final null-decode report")
        << "frame=   50 fps=0.0 q=-0.0 Lsize=N/A time=00:00:02.00 bitrate=N/A speed= 114x    "
        << Seconds(2.0);
    // Progress lines use the zero meaning of N/A, so this is a time of 0.0 and not a missing one.
    QTest::newRow("time N/A") << "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A"
                              << Seconds(0.0);
    QTest::newRow("negative start")
        << "size=       0kB time=-00:00:00.04 bitrate=N/A" << Seconds(-0.04);
    // The value may end with the line instead of a blank: 60 + 2.5 = 62.5.
    QTest::newRow("field at the line end") << "size=1kB time=00:01:02.50" << Seconds(62.5);
    QTest::newRow("first time= counts") << "time=00:00:01.00 time=00:00:09.00" << Seconds(1.0);
    QTest::newRow("no field") << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':" << Seconds();
    // A blank right after the sign means no value; the text of the next field is not taken for it.
    QTest::newRow("empty field") << "size=1kB time= bitrate=1" << Seconds();
}

void TestProgressTime::progressLines() {
    QFETCH(QString, line);
    QFETCH(Seconds, seconds);
    const Seconds got = FfmpegTime::progressTimeOfLine(line);
    QCOMPARE(got.has_value(), seconds.has_value());
    if (seconds)
        QCOMPARE(*got, *seconds);
}

void TestProgressTime::frameCounts_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("frames");  // -1: none
    // FFmpeg pads the count with blanks, which have to be skipped before the digits are read.
    QTest::newRow("the final report")
        << "frame=  116 fps=0.0 q=-1.0 Lsize=     241kB time=00:00:03.76 bitrate= 523.7kbits/s "
           "dup=20 drop=0 speed=55.2x    "
        << qint64(116);
    QTest::newRow("no blank after the sign")
        << "frame=12345 fps=30 time=00:06:51.50" << qint64(12345);
    QTest::newRow("a sound-only report")
        << "size=     512kB time=00:00:30.00 bitrate= 139.8kbits/s" << qint64(-1);
    // "keyframe=" contains "frame=", so a bare substring search would wrongly report 5 here.
    QTest::newRow("another field's name") << "keyframe=5 time=00:00:01.00" << qint64(-1);
    QTest::newRow("no number") << "frame=N/A fps=0.0 time=N/A" << qint64(-1);
    // The value has to be a number up to its end; the leading 12 is not taken on its own.
    QTest::newRow("a number run into text") << "frame=12x fps=1" << qint64(-1);
}

void TestProgressTime::frameCounts() {
    QFETCH(QString, line);
    QFETCH(qint64, frames);
    // No count is turned into -1 so that one qint64 column can hold both outcomes; a real count is
    // not negative, so the two cannot be confused.
    QCOMPARE(FfmpegTime::framesOfLine(line).value_or(-1), frames);
}

QTEST_GUILESS_MAIN(TestProgressTime)
#include "tst_progresstime.moc"
