// The "TV Settings" tab of the real window, with the real serial link on a pseudo-terminal and
// a simulated device: the chooser, the connect flow with its read-back, the switches and the
// volume scale writing to the device, the reactions without a device, a lost device, ports
// that cannot be opened, and the quit handler closing the link.
#include "common/SerIO.h"
#include "device/SwitchButton.h"
#include "device/VolumeScale.h"
#include "support/DeviceSimulator.h"
#include "support/DiagCapture.h"
#include "support/WindowFixture.h"

#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <QStyleOptionSlider>
#include <QtTest>

namespace {
// The link's read time-out in these tests; the watch waits this long on each run.
constexpr double kReadTimeout = 0.1;

// The order matters: startsUnconnected collects the labels in this order and compares them with
// its own list, so a new switch must go to the same place in both.
const char* const kSwitchNames[] = {
    "loopVideoSwitch",       "liveVideoSwitch",          "alphabetizeSwitch",
    "showStaticSwitch",      "showChannelNumberSwitch",  "showVolumeSwitch",
    "randomStartTimeSwitch", "randomStartChannelSwitch",
};

// These bytes must reach the device before the first get command. The loop gives "$P00I" to
// "$P19I", with the pin padded to two digits; pin 4 then appears once more in the closing pair, so
// the order within the text counts as well.
QByteArray pinSetupBytes() {
    QByteArray bytes;
    for (int pin = 0; pin < 20; ++pin)
        bytes += QByteArray("$P") + QByteArray::number(pin).rightJustified(2, '0') + 'I';
    return bytes + "$P04O$W04H";
}

// The get commands follow each other without a separator. The keys stand in read-back order,
// because the tests compare the whole byte stream and not just its parts.
QByteArray getCommands() {
    QByteArray bytes;
    for (const char* key : {"loopVideo", "randStartTime", "randStartChan", "liveVideo",
                            "alphabetize", "showVolume", "showChannel", "volume"})
        bytes += QByteArray("{GET: ") + key + "}";
    return bytes;
}

QStringList listEntries(QListWidget* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}
}  // namespace

// Each test builds its own window and simulated devices, so no state passes between them. Where
// the simulator is declared before the fixture, the window is destroyed first, while its device
// still exists; lostDeviceReturnsToUnconnected turns this round on purpose, to let the window
// outlive the device.
class TestDeviceTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsUnconnected();
    void noUsablePorts_data();
    void noUsablePorts();
    void chooserListsPorts();
    void okWithoutSelectionKeepsChooser();
    void connectReadsTheDevice();
    void readBack_data();
    void readBack();
    void silentDeviceKeepsEveryValue();
    void togglesWriteTheirKey_data();
    void togglesWriteTheirKey();
    void volumeReleaseSnapsAndWrites_data();
    void volumeReleaseSnapsAndWrites();
    void draggingWritesOnlyOnRelease();
    void withoutLinkTogglesFlipBack();
    void disabledControlsIgnoreTheMouse();
    void lostDeviceReturnsToUnconnected();
    void deviceFailingDuringReadBack();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void chosenOfTwoAlikeDevicesIsOpened();
    void quitClosesTheLink();

private:
    // Lists `ports`, presses "Connect to Vidlet", chooses entry `row` and presses OK.
    static void connectTo(WindowFixture& f, const QList<PortRecord>& ports, int row = 0,
                          double readTimeout = kReadTimeout);
    static void verifyUnconnected(WindowFixture& f);
    static void verifyConnected(WindowFixture& f);
    static SwitchButton* switchNamed(WindowFixture& f, const char* name) {
        return f.find<SwitchButton>(QString::fromLatin1(name));
    }
};

// The ports must be set before the button is pressed, since the press lists them. The whole
// connect flow, read-back included, runs inside the click on OK, so callers can check the outcome
// at once. A failing check in here leaves only this helper, not the calling test.
void TestDeviceTab::connectTo(WindowFixture& f, const QList<PortRecord>& ports, int row,
                              double readTimeout) {
    f.window->deviceReadTimeout = readTimeout;
    f.ports->setPorts(ports);
    f.find<QPushButton>(QStringLiteral("selectVDLButton"))->click();
    QDialog* chooser = f.find<QDialog>(QStringLiteral("deviceChooser"));
    QVERIFY(chooser);
    chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))->setCurrentRow(row);
    chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"))->click();
}

// Unconnected means that no port object exists at all, not just a closed one. After quitting, the
// closed object remains, so this check does not fit there.
void TestDeviceTab::verifyUnconnected(WindowFixture& f) {
    auto* button = f.find<QPushButton>(QStringLiteral("selectVDLButton"));
    QCOMPARE(button->text(), QStringLiteral("Connect to Vidlet"));
    QVERIFY(button->isEnabled());
    QVERIFY(!f.find<VolumeScale>(QStringLiteral("volumeSlider"))->isEnabled());
    for (const char* name : kSwitchNames)
        QVERIFY2(!switchNamed(f, name)->isEnabled(), name);
    QVERIFY(!f.window->vdlPort);
}

// The button is disabled while a link is up, which keeps a second chooser from being opened from
// it.
void TestDeviceTab::verifyConnected(WindowFixture& f) {
    auto* button = f.find<QPushButton>(QStringLiteral("selectVDLButton"));
    QCOMPARE(button->text(), QStringLiteral("Connected to Vidlet"));
    QVERIFY(!button->isEnabled());
    QVERIFY(f.find<VolumeScale>(QStringLiteral("volumeSlider"))->isEnabled());
    for (const char* name : kSwitchNames)
        QVERIFY2(switchNamed(f, name)->isEnabled(), name);
    QVERIFY(f.window->vdlPort && f.window->vdlPort->isOpen());
}

void TestDeviceTab::startsUnconnected() {
    WindowFixture f;
    verifyUnconnected(f);
    const QStringList texts{"Loop Video",        "Live Video",          "Alphabetize Playback",
                            "Static Effect",     "Show Channel Number", "Show Volume",
                            "Random Start Time", "Random Start Channel"};
    auto* frame = f.find<QWidget>(QStringLiteral("settingOptionsFrame"));
    QVERIFY(frame);
    QStringList shown;
    // The loop also checks that each switch sits directly in the settings frame and starts off.
    // The null test comes first, as the parent is read through the same pointer.
    for (const char* name : kSwitchNames) {
        SwitchButton* s = switchNamed(f, name);
        QVERIFY2(s && s->parentWidget() == frame, name);
        QVERIFY(!s->isChecked());
        shown << s->text();
    }
    QCOMPARE(shown, texts);
    auto* group = f.find<QGroupBox>(QStringLiteral("volumeLabelFrame"));
    QCOMPARE(group->title(), QStringLiteral("Volume"));
    auto* scale = f.find<VolumeScale>(QStringLiteral("volumeSlider"));
    QCOMPARE(scale->parentWidget(), group);
    QCOMPARE(scale->realValue(), 0.0);
    QCOMPARE(scale->orientation(), Qt::Horizontal);
    // The scale takes no keyboard focus, neither by tabbing nor by a click.
    QCOMPARE(scale->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f.window->volumeSliderVar, 0.0);
    QVERIFY(f.find<QWidget>(QStringLiteral("notebookFrame2"))->isAncestorOf(frame));
}

// A port whose hardware text is "n/a" counts as unusable, so a list of nothing else must end in
// the same error as an empty one.
void TestDeviceTab::noUsablePorts_data() {
    QTest::addColumn<QList<PortRecord>>("ports");
    QTest::newRow("no ports") << QList<PortRecord>{};
    QTest::newRow("only ports without hardware information")
        << QList<PortRecord>{{"/dev/ttyS0", "n/a", "n/a"}, {"/dev/ttyS1", "n/a", "n/a"}};
}

void TestDeviceTab::noUsablePorts() {
    QFETCH(QList<PortRecord>, ports);
    WindowFixture f;
    f.ports->setPorts(ports);
    f.find<QPushButton>(QStringLiteral("selectVDLButton"))->click();
    QCOMPARE(f.prompts->count("error"), 1);
    QCOMPARE(f.prompts->calls.first().title, QStringLiteral("No Devices"));
    QCOMPARE(f.prompts->calls.first().text, QStringLiteral("No serial devices found."));
    // The error replaces the chooser; an empty one must not be left behind.
    QVERIFY(!f.find<QDialog>(QStringLiteral("deviceChooser")));
    verifyUnconnected(f);
}

void TestDeviceTab::chooserListsPorts() {
    WindowFixture f;
    // The first port has no hardware information and must be missing from the list. The
    // description is not shown either: an entry is the device path and the hardware text, joined
    // by a bar with two blanks on each side.
    f.ports->setPorts({{"/dev/ttyS0", "n/a", "n/a"},
                       {"/dev/ttyACM1", "Vidlet", "USB VID:PID=03EB:8009 SER=77 LOCATION=1-2"},
                       {"/dev/ttyUSB0", "FT232R", "USB VID:PID=0403:6001"}});
    f.find<QPushButton>(QStringLiteral("selectVDLButton"))->click();
    QDialog* chooser = f.find<QDialog>(QStringLiteral("deviceChooser"));
    QVERIFY(chooser);
    QVERIFY(chooser->isVisible());
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Select Serial Device"));
    // The chooser must not block the window. The click that opens it also has to return, or the
    // test could not go on to inspect the dialog.
    QVERIFY(!chooser->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    const QList<QLabel*> labels = chooser->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Available Serial Devices:"));
    auto* list = chooser->findChild<QListWidget*>(QStringLiteral("deviceList"));
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(listEntries(list),
             (QStringList{"/dev/ttyACM1  |  USB VID:PID=03EB:8009 SER=77 LOCATION=1-2",
                          "/dev/ttyUSB0  |  USB VID:PID=0403:6001"}));
    QCOMPARE(chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"))->text(),
             QStringLiteral("OK"));

    // The window goes on working meanwhile; closing the chooser connects nothing.
    const int reads = f.appearance->reads;
    // QTRY_VERIFY runs the event loop while it waits, and a growing count of appearance reads
    // shows that the window's periodic work continues beside the open chooser.
    QTRY_VERIFY(f.appearance->reads > reads);
    chooser->close();
    // The dialog need not be gone the moment close() returns, so the test waits until it can no
    // longer be found.
    QTRY_VERIFY(!f.find<QDialog>(QStringLiteral("deviceChooser")));
    verifyUnconnected(f);
    QCOMPARE(f.prompts->calls.size(), 0);

    // Each press lists the ports afresh.
    f.ports->setPorts({{"/dev/ttyACM4", "Vidlet", "USB VID:PID=03EB:8009"}});
    f.find<QPushButton>(QStringLiteral("selectVDLButton"))->click();
    chooser = f.find<QDialog>(QStringLiteral("deviceChooser"));
    QCOMPARE(listEntries(chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))),
             QStringList{"/dev/ttyACM4  |  USB VID:PID=03EB:8009"});
}

// The chooser is opened by hand here because connectTo would select a row. The device must receive
// nothing until a selection has been made.
void TestDeviceTab::okWithoutSelectionKeepsChooser() {
    DeviceSimulator sim;
    WindowFixture f;
    f.window->deviceReadTimeout = kReadTimeout;
    f.ports->setPorts({sim.record()});
    f.find<QPushButton>(QStringLiteral("selectVDLButton"))->click();
    // QPointer becomes null once the dialog is deleted. This lets the last line tell a deleted
    // chooser from one that is merely hidden.
    QPointer<QDialog> chooser = f.find<QDialog>(QStringLiteral("deviceChooser"));
    auto* ok = chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"));
    ok->click();
    QCOMPARE(f.prompts->count("warning"), 1);
    QCOMPARE(f.prompts->calls.first().title, QStringLiteral("No Selection"));
    QCOMPARE(f.prompts->calls.first().text, QStringLiteral("Please select a device."));
    QVERIFY(chooser && chooser->isVisible());
    verifyUnconnected(f);
    QCOMPARE(sim.received(), QByteArray());

    // The same dialog serves the second try, so the warning must have left its list and button in
    // working order.
    chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))->setCurrentRow(0);
    ok->click();
    verifyConnected(f);
    QTRY_VERIFY(!chooser);
}

// The simulated device has "static" on, but the switch must stay off: that key is not read back,
// and the window cannot know the device's value.
void TestDeviceTab::connectReadsTheDevice() {
    DeviceSimulator sim;
    sim.setOption("loopVideo", "true");
    sim.setOption("randStartChan", "true");
    sim.setOption("showChannel", "true");
    sim.setOption("volume", "3");
    sim.setOption("static", "true");
    WindowFixture f;

    // The wait cursor shows while the device is asked.
    QList<bool> busyWhileAsking;
    DiagCapture out;
    // Setting an empty sink hands back the one DiagCapture installed. The sink below looks at the
    // cursor and then passes the text on to it, so the captured output stays complete.
    const DiagnosticSink capture = setDiagnosticSink({});
    setDiagnosticSink([&](const QString& text) {
        // The link prints each command as it writes it. This text is therefore the moment at which
        // the wait cursor has to be showing.
        if (text.contains(QLatin1String("{GET: "))) {
            const QCursor* c = QGuiApplication::overrideCursor();
            busyWhileAsking << (c && c->shape() == Qt::WaitCursor);
        }
        capture(text);
    });
    connectTo(f, {sim.record()});
    // The temporary sink refers to local variables, so it is taken out again as soon as the flow
    // is over.
    setDiagnosticSink(capture);

    verifyConnected(f);
    // The list must hold exactly eight entries, one for each get command, so a key that is asked
    // twice or not at all fails here too.
    QCOMPARE(busyWhileAsking, QList<bool>(8, true));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(out.lines().contains(QStringLiteral("Set device to VID:PID=03EB:8009")));
    QVERIFY(out.lines().contains(QStringLiteral("\rWriting serial command: \"{GET: loopVideo}\"")));

    // No waiting is needed: the reply to the last get has already been read, so everything sent
    // before it has arrived.
    QCOMPARE(sim.received(), pinSetupBytes() + getCommands());
    QCOMPARE(sim.getKeys().contains(QStringLiteral("static")), false);

    QCOMPARE(f.window->loopVideoSetting.value(), 1);
    QCOMPARE(f.window->randomStartChannelSetting.value(), 1);
    QCOMPARE(f.window->showChannelNumberSetting.value(), 1);
    QCOMPARE(f.window->randomStartTimeSetting.value(), 0);
    QCOMPARE(f.window->liveVideoSetting.value(), 0);
    QCOMPARE(f.window->showStaticSetting.value(), 0);  // never asked
    QVERIFY(switchNamed(f, "loopVideoSwitch")->isChecked());
    QVERIFY(switchNamed(f, "randomStartChannelSwitch")->isChecked());
    QVERIFY(switchNamed(f, "showChannelNumberSwitch")->isChecked());
    QVERIFY(!switchNamed(f, "showStaticSwitch")->isChecked());
    // Volume 3 of 6 lands in the middle of the scale, 3 * 100 / 6 = 50.
    QCOMPARE(f.window->volumeSliderVar, 50.0);
    QCOMPARE(f.find<VolumeScale>(QStringLiteral("volumeSlider"))->realValue(), 50.0);
    QTRY_VERIFY(!f.find<QDialog>(QStringLiteral("deviceChooser")));
    QCOMPARE(f.prompts->calls.size(), 0);
}

// Where a reply should change a value, the value before differs from the one after, so a reply
// that is ignored cannot pass unnoticed. Where the value must be kept, both are equal and differ
// from what the reply seems to say.
void TestDeviceTab::readBack_data() {
    QTest::addColumn<QByteArray>("loopReply");    // the device's answer to {GET: loopVideo}
    QTest::addColumn<QByteArray>("volumeReply");  // the answer to {GET: volume}
    QTest::addColumn<int>("loopBefore");
    QTest::addColumn<double>("scaleBefore");
    QTest::addColumn<int>("loopAfter");
    QTest::addColumn<double>("scaleAfter");
    QTest::addColumn<QString>("printed");  // a diagnostic that must appear

    QByteArray nine, ten;
    // Indexes 0 to 8 put nine lines into the first text and index 9 puts one into the second.
    // Joining them afterwards makes the second text ten lines long.
    for (int i = 0; i < 10; ++i)
        (i < 9 ? nine : ten) += "{\"status\":\"busy\"}\r\n";
    ten = nine + ten;
    const QByteArray vol3 = "{\"volume\":3}\r\n";

    QTest::newRow("true, CR LF") << QByteArray("{\"loopVideo\":true}\r\n") << vol3 << 0 << 0.0 << 1
                                 << 50.0 << "true";
    QTest::newRow("false") << QByteArray("{\"loopVideo\":false}\r\n") << vol3 << 1 << 0.0 << 0
                           << 50.0 << "false";
    // The value is cut to "tru", which is not the exact text "true". The switch therefore goes
    // from on to off although the device said true.
    QTest::newRow("bare LF reads as off")
        << QByteArray("{\"loopVideo\":true}\n") << vol3 << 1 << 0.0 << 0 << 50.0 << "tru";
    QTest::newRow("blank after the colon reads as off")
        << QByteArray("{\"loopVideo\": true}\r\n") << vol3 << 1 << 0.0 << 0 << 50.0 << " true";
    QTest::newRow("volume 6") << QByteArray("{\"loopVideo\":true}\r\n")
                              << QByteArray("{\"volume\":6}\r\n") << 0 << 0.0 << 1 << 100.0
                              << "{\"volume\":6}";
    // Nine busy lines still leave the tenth read for the reply. The volume gets the same
    // treatment, which shows that the limit counts anew for each key.
    QTest::newRow("nine unrelated lines first") << nine + "{\"loopVideo\":true}\r\n"
                                                << nine + vol3 << 0 << 0.0 << 1 << 50.0 << "true";
    // All ten reads go to busy lines, so both values keep what they had, 0 and 25. The empty last
    // column means that no particular output is expected.
    QTest::newRow("the reply as the eleventh line is missed")
        << ten + "{\"loopVideo\":true}\r\n"
        << ten + vol3 << 0 << 25.0 << 0 << 25.0 << "";
    QTest::newRow("quote must directly precede the key")
        << QByteArray("{\"loopVideo\":true}\r\n") << "{\"maxvolume\":6}\r\n" + vol3 << 0 << 0.0 << 1
        << 50.0 << "{\"volume\":3}";
    QTest::newRow("no colon keeps the value")
        << QByteArray("{\"loopVideo\" true}\r\n") << vol3 << 1 << 0.0 << 1 << 50.0
        << "The reply for loopVideo has no colon";
    // The reply itself is well formed and only its value cannot be used. The scale stays at 25 and
    // the text that failed is printed.
    QTest::newRow("volume not a number keeps the scale")
        << QByteArray("{\"loopVideo\":true}\r\n") << QByteArray("{\"volume\":loud}\r\n") << 0
        << 25.0 << 1 << 25.0 << "The volume \"loud\" is not a number";
    // The byte 0xC3 opens a two-byte character, but "u" cannot continue it. Since the line holds
    // the key, it ends the search as a malformed reply.
    QTest::newRow("reply not UTF-8 keeps the value")
        << QByteArray("{\"loopVideo\":tr\xc3ue}\r\n") << vol3 << 1 << 0.0 << 1 << 50.0
        << "The reply for loopVideo is not UTF-8";
    // Without the key, an unreadable line is skipped with a message and the search goes on to the
    // next line, where the reply is found.
    QTest::newRow("unrelated line not UTF-8, then the reply")
        << QByteArray("\xff\xfe\r\n{\"loopVideo\":true}\r\n") << vol3 << 0 << 0.0 << 1 << 50.0
        << "Skipped a line that is not UTF-8";
    // Volume 9 would be 9 * 100 / 6 = 150 on a scale that ends at 100.
    QTest::newRow("volume beyond the scale stops at its end")
        << QByteArray("{\"loopVideo\":true}\r\n") << QByteArray("{\"volume\":9}\r\n") << 0 << 0.0
        << 1 << 100.0 << "{\"volume\":9}";
}

void TestDeviceTab::readBack() {
    QFETCH(QByteArray, loopReply);
    QFETCH(QByteArray, volumeReply);
    QFETCH(int, loopBefore);
    QFETCH(double, scaleBefore);
    QFETCH(int, loopAfter);
    QFETCH(double, scaleAfter);
    QFETCH(QString, printed);

    DeviceSimulator sim;
    // setReply gives the exact bytes of an answer, line end included, which the malformed cases
    // need. The two options below serve as controls: they must be read whatever happens to
    // loopVideo and volume.
    sim.setReply("loopVideo", loopReply);
    sim.setReply("volume", volumeReply);
    sim.setOption("randStartTime", "true");
    sim.setOption("showChannel", "true");
    WindowFixture f;
    // The starting values go in before connecting, so that the read-back finds something to change
    // or to keep.
    f.window->loopVideoSetting = loopBefore;
    f.window->setVolumeScale(scaleBefore);

    DiagCapture out;
    connectTo(f, {sim.record()});
    verifyConnected(f);
    QCOMPARE(f.window->loopVideoSetting.value(), loopAfter);
    QCOMPARE(switchNamed(f, "loopVideoSwitch")->isChecked(), loopAfter != 0);
    QCOMPARE(f.window->volumeSliderVar, scaleAfter);
    QCOMPARE(f.find<VolumeScale>(QStringLiteral("volumeSlider"))->realValue(), scaleAfter);
    if (!printed.isEmpty())
        QVERIFY2(out.text().contains(printed), qPrintable(out.text()));
    // The other keys are still read, and the link stays usable.
    QCOMPARE(f.window->randomStartTimeSetting.value(), 1);
    QCOMPARE(f.window->showChannelNumberSetting.value(), 1);
    // A bad or missing reply must not end the read-back: all eight keys are asked in each row.
    QCOMPARE(sim.getKeys().size(), 8);
    switchNamed(f, "liveVideoSwitch")->click();
    // The bytes travel through the pseudo-terminal, so their arrival has to be waited for.
    QTRY_VERIFY(sim.received().endsWith("{SET: liveVideo=true}"));
}

// The settings are given values other than their defaults first, because a read-back that wrongly
// stored 0 for a missing answer would otherwise look the same as one that kept them.
void TestDeviceTab::silentDeviceKeepsEveryValue() {
    DeviceSimulator sim;
    sim.setSilent(true);
    WindowFixture f;
    f.window->loopVideoSetting = 1;
    f.window->alphabetizePlaybackSetting = 1;
    f.window->showStaticSetting = 1;
    // This is the position of step 4, about 66.7.
    f.window->setVolumeScale(100.0 * 4 / 6);
    const double before = f.window->volumeSliderVar;

    // A short time-out: the device costs 8 x 10 of them.
    connectTo(f, {sim.record()}, 0, 0.02);
    // Every key was asked once; with no answers, each cost its ten reads and nothing changed.
    QCOMPARE(sim.received(), pinSetupBytes() + getCommands());
    verifyConnected(f);
    QCOMPARE(f.window->loopVideoSetting.value(), 1);
    QCOMPARE(f.window->alphabetizePlaybackSetting.value(), 1);
    QCOMPARE(f.window->showStaticSetting.value(), 1);
    QCOMPARE(f.window->liveVideoSetting.value(), 0);
    QCOMPARE(f.window->volumeSliderVar, before);
    QVERIFY(switchNamed(f, "loopVideoSwitch")->isChecked());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The pairs are spelled out because the key cannot be derived from the name: showStaticSwitch
// writes "static", and showChannelNumberSwitch writes "showChannel". A wrong pairing would
// silently change another option on the device.
void TestDeviceTab::togglesWriteTheirKey_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("Loop Video") << "loopVideoSwitch"
                                << "loopVideo";
    QTest::newRow("Live Video") << "liveVideoSwitch"
                                << "liveVideo";
    QTest::newRow("Alphabetize Playback") << "alphabetizeSwitch"
                                          << "alphabetize";
    QTest::newRow("Static Effect") << "showStaticSwitch"
                                   << "static";
    QTest::newRow("Show Channel Number") << "showChannelNumberSwitch"
                                         << "showChannel";
    QTest::newRow("Show Volume") << "showVolumeSwitch"
                                 << "showVolume";
    QTest::newRow("Random Start Time") << "randomStartTimeSwitch"
                                       << "randStartTime";
    QTest::newRow("Random Start Channel") << "randomStartChannelSwitch"
                                          << "randStartChan";
}

void TestDeviceTab::togglesWriteTheirKey() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    DeviceSimulator sim;
    WindowFixture f;
    connectTo(f, {sim.record()});
    verifyConnected(f);
    // Loading a video resets the video record, not the switches' binding.
    f.window->initVideoData();
    // The setup bytes and get commands are dropped, so the comparisons below cover only what the
    // toggles send.
    sim.clearReceived();

    auto* s = f.find<SwitchButton>(name);
    DiagCapture out;
    // The first toggle comes from a mouse click and the second from a call to click(); both must
    // send, the first true and the second false.
    QTest::mouseClick(s, Qt::LeftButton);
    QVERIFY(s->isChecked());
    const QByteArray on = "{SET: " + key.toUtf8() + "=true}";
    QTRY_COMPARE(sim.received(), on);
    QVERIFY(out.lines().contains("\rWriting serial command: \"" + QString::fromUtf8(on) + "\""));
    s->click();
    QTRY_COMPARE(sim.received(), on + "{SET: " + key.toUtf8() + "=false}");
    QCOMPARE(f.prompts->calls.size(), 0);
}

void TestDeviceTab::volumeReleaseSnapsAndWrites_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("position");
    QTest::newRow("0") << 0.0 << 0 << 0.0;
    QTest::newRow("8.3") << 8.3 << 0 << 0.0;
    QTest::newRow("8.34") << 8.34 << 1 << 100.0 / 6;
    QTest::newRow("25") << 25.0 << 2 << 100.0 / 3;
    QTest::newRow("40") << 40.0 << 2 << 100.0 / 3;
    QTest::newRow("50") << 50.0 << 3 << 50.0;
    QTest::newRow("91.67") << 91.67 << 6 << 100.0;
    QTest::newRow("100") << 100.0 << 6 << 100.0;
}

void TestDeviceTab::volumeReleaseSnapsAndWrites() {
    QFETCH(double, scale);
    QFETCH(int, volume);
    QFETCH(double, position);
    DeviceSimulator sim;
    WindowFixture f;
    connectTo(f, {sim.record()});
    verifyConnected(f);
    sim.clearReceived();

    // Moving the scale from code does not send anything; only writeVolumeSetting does, and it also
    // snaps the handle to the step it sent. The exact byte comparisons below would show an extra
    // command.
    f.window->setVolumeScale(scale);
    f.window->writeVolumeSetting();
    const QByteArray sent = "{SET: volume=" + QByteArray::number(volume) + "}";
    QTRY_COMPARE(sim.received(), sent);
    QCOMPARE(f.window->volumeSliderVar, position);
    QCOMPARE(f.find<VolumeScale>(QStringLiteral("volumeSlider"))->realValue(), position);
    // From the snapped position the same step goes out again.
    f.window->writeVolumeSetting();
    QTRY_COMPARE(sim.received(), sent + sent);
    QCOMPARE(f.window->volumeSliderVar, position);
}

// The mouse is aimed at real pixels, so the window has to be exposed and the settings page in
// front before any geometry is taken.
void TestDeviceTab::draggingWritesOnlyOnRelease() {
    DeviceSimulator sim;
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    f.find<QTabWidget>(QStringLiteral("notebook"))->setCurrentIndex(1);
    connectTo(f, {sim.record()});
    verifyConnected(f);
    sim.clearReceived();

    auto* scale = f.find<VolumeScale>(QStringLiteral("volumeSlider"));
    // The style computes the handle and groove from an option that describes the slider, which is
    // filled in by hand here with the range and the current position.
    QStyleOptionSlider opt;
    opt.initFrom(scale);
    opt.orientation = Qt::Horizontal;
    opt.minimum = scale->minimum();
    opt.maximum = scale->maximum();
    opt.sliderPosition = opt.sliderValue = scale->value();
    const QRect handle =
        scale->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, scale);
    const QRect groove =
        scale->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, scale);
    // The handle's centre can travel the groove's width less one handle. With a groove of 210 and
    // a handle of 10 the span is 200, and 40 percent lies 5 + 80 = 85 pixels from the groove's
    // left edge.
    const int span = groove.width() - handle.width();
    const QPoint start = handle.center();
    const QPoint at40(groove.x() + handle.width() / 2 + span * 40 / 100, start.y());

    // The press lands on the middle of the handle, so it takes hold of it without moving it.
    QTest::mousePress(scale, Qt::LeftButton, {}, start);
    QTest::mouseMove(scale, QPoint((start.x() + at40.x()) / 2, start.y()));
    QTest::mouseMove(scale, at40);
    // Pixels allow only a rough position. The release below expects step 2, as 40 * 6 / 100 = 2.4;
    // from about 41.67 on it would be step 3.
    QVERIFY2(f.window->volumeSliderVar > 35 && f.window->volumeSliderVar < 45,
             qPrintable(QString::number(f.window->volumeSliderVar)));
    // Nothing went out while dragging: the first bytes the device sees are a marker's.
    f.window->vdlPort->write("#");
    // Bytes keep their order on the link, so a command sent during the drag would stand in front
    // of the marker.
    QTRY_COMPARE(sim.received(), QByteArray("#"));
    QTest::mouseRelease(scale, Qt::LeftButton, {}, at40);
    QTRY_COMPARE(sim.received(), QByteArray("#{SET: volume=2}"));
    QCOMPARE(f.window->volumeSliderVar, 100.0 / 3);

    // A click on the groove moves the handle there; the release writes it.
    const QPoint nearEnd(groove.right() - 2, start.y());
    QTest::mouseClick(scale, Qt::LeftButton, {}, nearEnd);
    QTRY_COMPARE(sim.received(), QByteArray("#{SET: volume=2}{SET: volume=6}"));
    QCOMPARE(f.window->volumeSliderVar, 100.0);
}

void TestDeviceTab::withoutLinkTogglesFlipBack() {
    WindowFixture f;
    // Without a link the controls are normally disabled, so they are enabled by hand to reach the
    // code that handles a missing port.
    f.window->setDeviceControlsEnabled(QStringLiteral("enabled"));
    auto* loop = switchNamed(f, "loopVideoSwitch");
    bool flippedBeforeWarning = false;
    // The callback runs as the warning is shown and records the state at that moment. The switch
    // must already be back then, so that the user does not see a setting that was never sent.
    f.prompts->onPrompt = [&](const PromptCall&) {
        flippedBeforeWarning = !loop->isChecked() && f.window->loopVideoSetting.value() == 0;
    };
    loop->click();
    QVERIFY(!loop->isChecked());
    QCOMPARE(f.window->loopVideoSetting.value(), 0);
    QVERIFY(flippedBeforeWarning);
    QCOMPARE(f.prompts->count("warning"), 1);
    QCOMPARE(f.prompts->calls.last().title, QStringLiteral("No Vidlet device!"));
    QCOMPARE(f.prompts->calls.last().text, QStringLiteral("Please select a device."));

    // From on, the flip goes back to on.
    f.prompts->onPrompt = {};
    // Assigning the setting moves the switch as well, so the click below starts from on.
    f.window->showVolumeSetting = 1;
    QVERIFY(switchNamed(f, "showVolumeSwitch")->isChecked());
    switchNamed(f, "showVolumeSwitch")->click();
    QVERIFY(switchNamed(f, "showVolumeSwitch")->isChecked());
    QCOMPARE(f.window->showVolumeSetting.value(), 1);
    QCOMPARE(f.prompts->count("warning"), 2);

    // The enabled scale warns and keeps its position; the disabled one says nothing.
    f.window->setVolumeScale(40.0);
    f.window->writeVolumeSetting();
    QCOMPARE(f.prompts->count("warning"), 3);
    QCOMPARE(f.window->volumeSliderVar, 40.0);
    f.window->setDeviceControlsEnabled(QStringLiteral("disabled"));
    f.window->writeVolumeSetting();
    QCOMPARE(f.prompts->count("warning"), 3);
    QCOMPARE(f.window->volumeSliderVar, 40.0);

    // The sender itself warns and sends nothing.
    f.window->serialWrite(QStringLiteral("{SET: volume=2}"));
    QCOMPARE(f.prompts->count("warning"), 4);
}

void TestDeviceTab::disabledControlsIgnoreTheMouse() {
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    f.find<QTabWidget>(QStringLiteral("notebook"))->setCurrentIndex(1);
    auto* loop = switchNamed(f, "loopVideoSwitch");
    QTest::mouseClick(loop, Qt::LeftButton);
    auto* scale = f.find<VolumeScale>(QStringLiteral("volumeSlider"));
    // On an enabled scale, a click this close to the right end would move the handle far from 0.
    // Enabled controls would also warn about the missing device, so the empty list of prompts is
    // part of the proof.
    QTest::mouseClick(scale, Qt::LeftButton, {}, QPoint(scale->width() - 3, scale->height() / 2));
    QVERIFY(!loop->isChecked());
    QCOMPARE(f.window->loopVideoSetting.value(), 0);
    QCOMPARE(f.window->volumeSliderVar, 0.0);
    QCOMPARE(f.prompts->calls.size(), 0);
}

void TestDeviceTab::lostDeviceReturnsToUnconnected() {
    WindowFixture f;
    {
        // The simulator lives in an inner block, so it is gone for good before the second device
        // appears, while the window stays the same.
        DeviceSimulator sim;
        sim.setOption("liveVideo", "true");
        connectTo(f, {sim.record()});
        verifyConnected(f);
        switchNamed(f, "alphabetizeSwitch")->click();
        QTRY_VERIFY(sim.received().endsWith("{SET: alphabetize=true}"));
        f.window->setVolumeScale(100.0 * 5 / 6);
        f.window->writeVolumeSetting();
        QTRY_VERIFY(sim.received().endsWith("{SET: volume=5}"));
        sim.vanish();
        // Nothing in the test tells the window about the loss. Its own watch has to notice and
        // drop the port, so the wait runs the event loop for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->vdlPort, 5000);
    }
    verifyUnconnected(f);
    // The switches and the scale keep what they showed.
    QVERIFY(switchNamed(f, "liveVideoSwitch")->isChecked());
    QVERIFY(switchNamed(f, "alphabetizeSwitch")->isChecked());
    // The lost link leaves the last written step in place, 5 * 100 / 6, and it does so without a
    // prompt.
    QCOMPARE(f.window->volumeSliderVar, 100.0 * 5 / 6);
    QCOMPARE(f.prompts->calls.size(), 0);

    // Connecting again reads the device afresh.
    DeviceSimulator again;
    // The second device differs from what the window still shows, so values left over from the
    // first one would be noticed. The switch for liveVideo must go off as well.
    again.setOption("alphabetize", "false");
    again.setOption("showVolume", "true");
    again.setOption("volume", "1");
    connectTo(f, {again.record()});
    verifyConnected(f);
    QVERIFY(again.received().startsWith(pinSetupBytes()));
    QVERIFY(!switchNamed(f, "liveVideoSwitch")->isChecked());
    QVERIFY(!switchNamed(f, "alphabetizeSwitch")->isChecked());
    QVERIFY(switchNamed(f, "showVolumeSwitch")->isChecked());
    QCOMPARE(f.window->volumeSliderVar, 100.0 / 6);
}

void TestDeviceTab::deviceFailingDuringReadBack() {
    DeviceSimulator sim;
    // liveVideo is the fourth key in read-back order, so three answers arrive before the device
    // goes away.
    sim.vanishOnGet("liveVideo");
    WindowFixture f;
    connectTo(f, {sim.record()});
    // The flow stopped at the failure: the chooser is still open, the controls stay off, and
    // the watch drops the broken link.
    QVERIFY(f.find<QDialog>(QStringLiteral("deviceChooser")));
    QVERIFY(!switchNamed(f, "loopVideoSwitch")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->vdlPort, 5000);
    verifyUnconnected(f);
    // After the failure no further key is asked; the four keys after liveVideo are missing from
    // the list.
    QCOMPARE(sim.getKeys(),
             (QStringList{"loopVideo", "randStartTime", "randStartChan", "liveVideo"}));
}

// The three rows fail at different points: the port exists but is locked, its path does not exist,
// or it has left the port list by the time OK is pressed.
void TestDeviceTab::portThatCannotBeOpened_data() {
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("reason");
    QTest::newRow("held by another program") << "busy"
                                             << "Permission error while locking";
    QTest::newRow("gone") << "missing"
                          << "No such file or directory";
    QTest::newRow("no longer listed") << "unlisted"
                                      << "The device is no longer connected.";
}

void TestDeviceTab::portThatCannotBeOpened() {
    QFETCH(QString, why);
    QFETCH(QString, reason);
    DeviceSimulator sim;
    // This second handle is opened in the busy row only. It must stay in scope to the end of the
    // test, as it holds the lock that makes the window's own attempt fail.
    QSerialPort other(sim.portName());
    PortRecord port = sim.record();
    if (why == QLatin1String("busy"))
        QVERIFY(other.open(QIODevice::ReadWrite));
    else if (why == QLatin1String("missing"))
        port.device = QStringLiteral("/dev/vidlet-gone");

    WindowFixture f;
    f.window->deviceReadTimeout = kReadTimeout;
    f.ports->setPorts({port});
    f.find<QPushButton>(QStringLiteral("selectVDLButton"))->click();
    QDialog* chooser = f.find<QDialog>(QStringLiteral("deviceChooser"));
    chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))->setCurrentRow(0);
    // The list is emptied after the chooser was filled and before OK is pressed. The entry can
    // thus still be chosen, and the flow must find out for itself that the port is no longer
    // listed.
    if (why == QLatin1String("unlisted"))
        f.ports->setPorts({});
    chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"))->click();

    QCOMPARE(f.prompts->count("error"), 1);
    const PromptCall box = f.prompts->callsOf("error").first();
    QCOMPARE(box.title, QStringLiteral("Connection Failed"));
    // The message has to name the port as well as the reason, so that the user can tell which
    // device failed.
    QVERIFY2(box.text.contains(port.device), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    verifyUnconnected(f);
    QCOMPARE(sim.received(), QByteArray());
    // The chooser stays for another try.
    QVERIFY(f.find<QDialog>(QStringLiteral("deviceChooser")));
}

// Both devices share the same VID:PID and differ in serial number and path. A search by VID:PID
// alone would open the first, although row 1 was chosen. Each has another option on, so the
// switches show which one was read.
void TestDeviceTab::chosenOfTwoAlikeDevicesIsOpened() {
    DeviceSimulator first, second;
    first.setOption("loopVideo", "true");
    second.setOption("liveVideo", "true");
    WindowFixture f;
    connectTo(
        f,
        {first.record("USB VID:PID=03EB:8009 SER=A"), second.record("USB VID:PID=03EB:8009 SER=B")},
        1);
    verifyConnected(f);
    QCOMPARE(first.received(), QByteArray());
    QCOMPARE(second.received(), pinSetupBytes() + getCommands());
    QVERIFY(switchNamed(f, "liveVideoSwitch")->isChecked());
    QVERIFY(!switchNamed(f, "loopVideoSwitch")->isChecked());
}

void TestDeviceTab::quitClosesTheLink() {
    DeviceSimulator sim;
    WindowFixture f;
    f.root->show();
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    connectTo(f, {sim.record()});
    verifyConnected(f);
    // The chooser was a window of its own and may have taken the activation. The shortcut needs
    // the main window active again.
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));

    // The capture starts only now, so the output of connecting is not mixed into the lines of the
    // quit handler.
    DiagCapture out;
    QTest::keyClick(f.root.get(), Qt::Key_Q, Qt::ControlModifier);
    // The counter shows that the quit handler asked to leave the event loop exactly once.
    QCOMPARE(f.eventLoopLeft->load(), 1);
    const QStringList lines = out.lines();
    const qsizetype quitLine = lines.indexOf(QStringLiteral("Running quit handler!"));
    QVERIFY2(quitLine >= 0, qPrintable(out.text()));
    // The link must be reported closed directly after the handler starts, with no other output in
    // between.
    QCOMPARE(lines.value(quitLine + 1), QStringLiteral("TV disconnected!"));
    // Quitting closes the port but keeps its object, whereas a lost device leaves no object
    // behind. The first check also protects the second from a null pointer.
    QVERIFY(f.window->vdlPort);
    QVERIFY(!f.window->vdlPort->isOpen());
}

// Widgets need a full QApplication, which this macro sets up when the test is built with Qt
// Widgets.
QTEST_MAIN(TestDeviceTab)
#include "tst_devicetab.moc"
