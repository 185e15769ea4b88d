// The settings protocol as texts: command texts, volume steps, and the rules that find and read
// the reply to a get command among the lines a device sends.
#include "device/DeviceProtocol.h"

#include <QtTest>

using namespace DeviceProtocol;
using Kind = OptionReply::Kind;

// The result kind travels as a table column in two of the tests, and QTest keeps column data
// through Qt's meta-type system.
Q_DECLARE_METATYPE(OptionReply::Kind)

class TestDeviceProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandTexts_data();
    void commandTexts();
    void readBackOrderLeavesStaticOut();
    void volumeSnapping_data();
    void volumeSnapping();
    void snappedPositionsSendTheirOwnStep();
    void judgeLine_data();
    void judgeLine();
    void volumeText_data();
    void volumeText();
    void readReplyStopsAtTenLines_data();
    void readReplyStopsAtTenLines();
};

// The command texts are built while the table is filled, so the test body has only two strings to
// compare.
void TestDeviceProtocol::commandTexts_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set on") << setCommand("loopVideo", onOffText(1)) << "{SET: loopVideo=true}";
    QTest::newRow("set off") << setCommand("randStartChan", onOffText(0))
                             << "{SET: randStartChan=false}";
    QTest::newRow("any non-zero is on") << onOffText(7) << "true";
    QTest::newRow("set static") << setCommand("static", "true") << "{SET: static=true}";
    QTest::newRow("set volume") << setCommand(volumeKey, QString::number(3)) << "{SET: volume=3}";
    QTest::newRow("get") << getCommand("randStartChan") << "{GET: randStartChan}";
}

void TestDeviceProtocol::commandTexts() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// The read-back asks for eight keys in this fixed order. "static" is not among them although it
// can be set, so its value on the device never reaches the program this way.
void TestDeviceProtocol::readBackOrderLeavesStaticOut() {
    QCOMPARE(readBackKeys(),
             (QStringList{"loopVideo", "randStartTime", "randStartChan", "liveVideo", "alphabetize",
                          "showVolume", "showChannel", "volume"}));
}

// Seven positions lie on the scale, 100 / 6 apart. The step is the scale times 6 / 100, rounded:
// 8.3 gives 0.498 and goes to 0, 8.34 gives 0.5004 and goes to 1.
void TestDeviceProtocol::volumeSnapping_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("position");
    QTest::newRow("0") << 0.0 << 0 << 0.0;
    QTest::newRow("8.3 stays at 0") << 8.3 << 0 << 0.0;
    QTest::newRow("8.34 goes to 1") << 8.34 << 1 << 100.0 / 6;
    QTest::newRow("halfway 25 goes up") << 25.0 << 2 << 100.0 / 3;
    QTest::newRow("40") << 40.0 << 2 << 100.0 / 3;
    QTest::newRow("50") << 50.0 << 3 << 50.0;
    QTest::newRow("58.33 below halfway") << 58.33 << 3 << 50.0;
    // 75 gives exactly 4.5. Rounding halves to the even number would yield 4, so this row pins
    // down that halves go up.
    QTest::newRow("halfway 75 goes up") << 75.0 << 5 << 500.0 / 6;
    QTest::newRow("91.67") << 91.67 << 6 << 100.0;
    QTest::newRow("100") << 100.0 << 6 << 100.0;
}

void TestDeviceProtocol::volumeSnapping() {
    QFETCH(double, scale);
    QFETCH(int, volume);
    QFETCH(double, position);
    QCOMPARE(deviceVolume(scale), volume);
    QCOMPARE(scaleForVolume(deviceVolume(scale)), position);
}

void TestDeviceProtocol::snappedPositionsSendTheirOwnStep() {
    // Each step must survive the way to a scale position and back. Otherwise a released handle
    // would send a different step the next time, without having moved.
    for (int v = 0; v <= maxVolume; ++v)
        QCOMPARE(deviceVolume(scaleForVolume(v)), v);
    QCOMPARE(scaleForVolume(3), 50.0);
    QCOMPARE(scaleForVolume(6), 100.0);
}

void TestDeviceProtocol::judgeLine_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<OptionReply::Kind>("kind");
    QTest::addColumn<QString>("valueText");

    QTest::newRow("json CR LF") << "loopVideo" << QByteArray("{\"loopVideo\":true}\r\n")
                                << Kind::Value << "true";
    // The value is what follows the colon, less three characters, which fits "}" with CR LF. With
    // a bare LF the same cut takes "e}" and the line feed, leaving "tru".
    QTest::newRow("bare LF cuts the value")
        << "loopVideo" << QByteArray("{\"loopVideo\":true}\n") << Kind::Value << "tru";
    QTest::newRow("blank after colon")
        << "loopVideo" << QByteArray("{\"loopVideo\": true}\r\n") << Kind::Value << " true";
    QTest::newRow("volume") << "volume" << QByteArray("{\"volume\":3}\r\n") << Kind::Value << "3";
    QTest::newRow("text before the key")
        << "showVolume" << QByteArray("ok {\"showVolume\":false}\r\n") << Kind::Value << "false";
    QTest::newRow("first colon counts")
        << "loopVideo" << QByteArray("{\"loopVideo\":a:b}\r\n") << Kind::Value << "a:b";
    // Only the line feed follows the colon here, fewer than the three characters to cut. The
    // outcome is an empty value, still of kind Value.
    QTest::newRow("short tail gives nothing")
        << "loopVideo" << QByteArray("\"loopVideo\":\n") << Kind::Value << "";
    // The key is searched together with its opening quote, so "volume" inside "maxvolume" does not
    // match.
    QTest::newRow("quote must precede the key")
        << "volume" << QByteArray("{\"maxvolume\":6}\r\n") << Kind::Missing << "";
    QTest::newRow("other key") << "volume" << QByteArray("{\"showVolume\":true}\r\n")
                               << Kind::Missing << "";
    QTest::newRow("unquoted key") << "loopVideo" << QByteArray("loopVideo:true\r\n")
                                  << Kind::Missing << "";
    QTest::newRow("keys are case-sensitive")
        << "loopVideo" << QByteArray("{\"loopvideo\":true}\r\n") << Kind::Missing << "";
    QTest::newRow("empty read") << "loopVideo" << QByteArray() << Kind::Missing << "";
    QTest::newRow("no colon") << "loopVideo" << QByteArray("{\"loopVideo\" true}\r\n")
                              << Kind::Malformed << "";
    // The first colon of this line belongs to "state" and stands before the key, so no value can
    // be taken although the key is there.
    QTest::newRow("key nested in another object")
        << "loopVideo" << QByteArray("{\"state\":{\"loopVideo\":true}}\r\n") << Kind::Malformed
        << "";
    QTest::newRow("reply not UTF-8")
        << "loopVideo" << QByteArray("{\"loopVideo\":tr\xffue}\r\n") << Kind::Malformed << "";
    // Without the key the line is merely Missing, yet it still carries a problem text, unlike a
    // readable line that is not the reply.
    QTest::newRow("unrelated line not UTF-8")
        << "loopVideo" << QByteArray("\xfe\xff garbage\r\n") << Kind::Missing << "";
}

void TestDeviceProtocol::judgeLine() {
    QFETCH(QString, key);
    QFETCH(QByteArray, line);
    QFETCH(OptionReply::Kind, kind);
    QFETCH(QString, valueText);
    const OptionReply reply = DeviceProtocol::judgeLine(key, line);
    QCOMPARE(reply.kind, kind);
    QCOMPARE(reply.valueText, valueText);
    // Every line that cannot be read says why; a readable line that is not the reply is silent.
    const bool utf8 = !QByteArray(line).contains('\xff');
    QCOMPARE(reply.problem.isEmpty(), kind != Kind::Malformed && utf8);
    if (kind == Kind::Value)
        QCOMPARE(reply.line, QString::fromUtf8(line));
}

void TestDeviceProtocol::volumeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("volume");
    QTest::newRow("whole") << "3" << true << 3.0;
    QTest::newRow("blanks around") << " 6 " << true << 6.0;
    QTest::newRow("real") << "2.5" << true << 2.5;
    QTest::newRow("word") << "loud" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("not finite") << "inf" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
}

void TestDeviceProtocol::volumeText() {
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, volume);
    const std::optional<double> v = volumeFromText(text);
    QCOMPARE(v.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*v, volume);
    // Only the exact text "true" means on. That is why a blank after the colon or a value cut to
    // "tru" reads as off.
    QVERIFY(isOn("true"));
    QVERIFY(!isOn("True"));
    QVERIFY(!isOn(" true"));
}

// Ten lines are read at most per reply: after nine unrelated lines the reply is the tenth read,
// after ten it is never reached.
void TestDeviceProtocol::readReplyStopsAtTenLines_data() {
    QTest::addColumn<int>("unrelatedLines");
    QTest::addColumn<OptionReply::Kind>("kind");
    QTest::addColumn<int>("reads");
    QTest::newRow("reply first") << 0 << Kind::Value << 1;
    QTest::newRow("nine unrelated lines, then the reply") << 9 << Kind::Value << 10;
    QTest::newRow("reply as the eleventh line") << 10 << Kind::Missing << 10;
}

void TestDeviceProtocol::readReplyStopsAtTenLines() {
    QFETCH(int, unrelatedLines);
    QFETCH(OptionReply::Kind, kind);
    QFETCH(int, reads);
    QList<QByteArray> lines;
    // Even indexes add a line that is not UTF-8, odd ones a readable line. Nine lines hold five
    // bad ones (0, 2, 4, 6, 8), and so do ten, which is what the sum at the end works out.
    for (int i = 0; i < unrelatedLines; ++i)
        lines << (i % 2 ? QByteArray("{\"state\":\"idle\"}\r\n") : QByteArray("\xff\r\n"));
    // The second line contradicts the first, so a reader that went on after finding its reply
    // would show up in both the value and the count.
    lines << QByteArray("{\"liveVideo\":true}\r\n") << QByteArray("{\"liveVideo\":false}\r\n");
    int count = 0;
    QStringList skipped;
    // Each call of the first callback is one read, which makes the count the number of reads. Past
    // the end of the list, value() gives an empty line, as a time-out would.
    const OptionReply reply = readReply(
        "liveVideo", [&] { return lines.value(count++); },
        [&](const QString& problem) { skipped << problem; });
    QCOMPARE(reply.kind, kind);
    QCOMPARE(count, reads);
    if (kind == Kind::Value)
        QCOMPARE(reply.valueText, QStringLiteral("true"));
    // The lines that were not UTF-8 were reported, the readable ones dropped quietly.
    QCOMPARE(skipped.size(), qMin(unrelatedLines, 10) / 2 + qMin(unrelatedLines, 10) % 2);
}

QTEST_GUILESS_MAIN(TestDeviceProtocol)
#include "tst_deviceprotocol.moc"
