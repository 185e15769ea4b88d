// The "TV Settings" tab as a part, driven through its public functions and its widgets (found by
// object name), with the real serial link on a pseudo-terminal and a simulated device: the
// chooser, the connect flow with its read-back, the switches and the volume scale writing to the
// device and drawn in their new state, the reactions without a device, a device lost while
// connected or while it is read, ports that cannot be opened or hold no Vidlet, a device that
// stops taking bytes, and the GUI thread going on while the link waits. The last tests put the
// tab in the real window: the watches and a video load beside it, and the quit handler.
#include "app/DeviceTab.h"
#include "app/SwitchButton.h"
#include "app/Tooltip.h"
#include "app/VolumeScale.h"
#include "common/Resources.h"
#include "support/DeviceSimulator.h"
#include "support/DiagCapture.h"
#include "support/FakePorts.h"
#include "support/MediaTools.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowFixture.h"

#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

Q_DECLARE_METATYPE(DeviceSimulator::Behaviour)

namespace {
// The link's read time-out in these tests; the watch waits this long on each run.
constexpr double kReadTimeout = 0.1;

const char* const kSwitchNames[] = {
    "loopVideoSwitch",       "liveVideoSwitch",          "alphabetizeSwitch",
    "showStaticSwitch",      "showChannelNumberSwitch",  "showVolumeSwitch",
    "randomStartTimeSwitch", "randomStartChannelSwitch",
};

QByteArray pinSetupBytes() {
    QByteArray bytes;
    for (int pin = 0; pin < 20; ++pin)
        bytes += QByteArray("$P") + QByteArray::number(pin).rightJustified(2, '0') + 'I';
    return bytes + "$P04O$W04H";
}

QByteArray getCommands() {
    QByteArray bytes;
    for (const char* key : {"loopVideo", "randStartTime", "randStartChan", "liveVideo",
                            "alphabetize", "showVolume", "showChannel", "volume"})
        bytes += QByteArray("{GET: ") + key + "}";
    return bytes;
}

QStringList readBackKeyList() {
    return {"loopVideo",   "randStartTime", "randStartChan", "liveVideo",
            "alphabetize", "showVolume",    "showChannel",   "volume"};
}

QStringList listEntries(QListWidget* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

// What a switch draws, read from the pixels of its middle row: the track is filled with the
// highlight colour while on and with the base colour while off, and with a blend of the two while
// the knob slides. The palette paintTelling() gives makes the two fills unmistakable.
const QColor kOnFill(255, 0, 0);
const QColor kOffFill(0, 0, 255);

void paintTelling(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Highlight, kOnFill);
    p.setColor(QPalette::Base, kOffFill);
    w->setPalette(p);
}

QString drawnState(QWidget* w) {
    const QImage image = w->grab().toImage();
    int on = 0, off = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        on += c == kOnFill;
        off += c == kOffFill;
    }
    if (on > 0 && off == 0)
        return QStringLiteral("on");
    if (off > 0 && on == 0)
        return QStringLiteral("off");
    return QStringLiteral("between");
}

bool cursorBusy() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// What a test reaches the tab by: the widgets of its frame, by object name, and the part.
template <class Fixture>
struct TabAccess {
    template <class T>
    T* find(const QString& name) const {
        return static_cast<const Fixture*>(this)->top()->template findChild<T*>(name);
    }
    DeviceTab* tab() const { return find<DeviceTab>(QStringLiteral("deviceTab")); }
    QPushButton* connectButton() const {
        return find<QPushButton>(QStringLiteral("selectVDLButton"));
    }
    SwitchButton* switchNamed(const char* name) const {
        return find<SwitchButton>(QString::fromLatin1(name));
    }
    VolumeScale* scale() const { return find<VolumeScale>(QStringLiteral("volumeSlider")); }
    QDialog* chooser() const { return find<QDialog>(QStringLiteral("deviceChooser")); }
};

// The tab alone in a frame of its own, with scripted prompts and a port list the test sets. The
// watch runs, as the window starts it.
struct TabFixture : TabAccess<TabFixture> {
    TabFixture() {
        // The tab fills a frame of its own, as it fills its page of the window.
        auto* layout = new QVBoxLayout(page.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DeviceTab(prompts, ports));
        tab()->serialDisconnectPollLoop();
    }
    QWidget* top() const { return page.get(); }

    ScriptedPrompts prompts;
    FakePorts ports;
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
};

struct WindowTab : TabAccess<WindowTab> {
    QWidget* top() const { return f.root.get(); }
    WindowFixture f;
};

// Lists `ports`, presses "Connect to Vidlet", chooses entry `row` and presses OK. The connect
// flow goes on in the background.
template <class F>
void pressOk(F& f, FakePorts& ports, const QList<PortRecord>& list, int row = 0,
             double readTimeout = kReadTimeout) {
    f.tab()->setReadTimeout(readTimeout);
    ports.setPorts(list);
    f.connectButton()->click();
    QDialog* chooser = f.chooser();
    QVERIFY(chooser);
    chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))->setCurrentRow(row);
    chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"))->click();
}

template <class F>
bool connectedShown(const F& f) {
    return f.connectButton()->text() == QLatin1String("Connected to Vidlet");
}

// pressOk, then waits for the read-back to end.
template <class F>
void connectTo(F& f, FakePorts& ports, const QList<PortRecord>& list, int row = 0,
               double readTimeout = kReadTimeout) {
    pressOk(f, ports, list, row, readTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(connectedShown(f), 20000);
}

template <class F>
void verifyUnconnected(const F& f) {
    QCOMPARE(f.connectButton()->text(), QStringLiteral("Connect to Vidlet"));
    QVERIFY(f.connectButton()->isEnabled());
    QVERIFY(!f.scale()->isEnabled());
    for (const char* name : kSwitchNames)
        QVERIFY2(!f.switchNamed(name)->isEnabled(), name);
    QVERIFY(!f.tab()->hasLink());
}

template <class F>
void verifyConnected(const F& f) {
    QCOMPARE(f.connectButton()->text(), QStringLiteral("Connected to Vidlet"));
    QVERIFY(!f.connectButton()->isEnabled());
    QVERIFY(f.scale()->isEnabled());
    for (const char* name : kSwitchNames)
        QVERIFY2(f.switchNamed(name)->isEnabled(), name);
    QVERIFY(f.tab()->hasLink());
    QVERIFY(!f.tab()->isConnecting());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The tab connected to `sim`, checked, and the read-back's lines forgotten, so that a test sees
// only what it writes itself. `shown`: the page is on screen first, for tests of what it paints.
void connectQuietly(TabFixture& f, DeviceSimulator& sim, bool shown = false) {
    if (shown) {
        f.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    }
    connectTo(f, f.ports, {sim.record()});
    verifyConnected(f);
    sim.clearReceived();
}
}  // namespace

class TestDeviceTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsUnconnected();
    void tabAttachesItsTips();
    void noUsablePorts_data();
    void noUsablePorts();
    void chooserListsPorts();
    void okWithoutSelectionKeepsChooser();
    void connectReadsTheDevice();
    void busyUntilTheReadBackEnds();
    void readBack_data();
    void readBack();
    void portThatIsNoVidlet_data();
    void portThatIsNoVidlet();
    void partlyAnsweringDeviceNamesWhatItKept();
    void togglesWriteTheirKey_data();
    void togglesWriteTheirKey();
    void volumeReleaseSnapsAndWrites_data();
    void volumeReleaseSnapsAndWrites();
    void draggingWritesOnlyOnRelease();
    void withoutLinkTogglesFlipBack();
    void disabledControlsIgnoreTheMouse();
    void lostDeviceReturnsToUnconnected();
    void deviceLostWhileConnecting_data();
    void deviceLostWhileConnecting();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void chosenOfTwoAlikeDevicesIsOpened();
    void deviceTakingNoBytesDropsTheLink_data();
    void deviceTakingNoBytesDropsTheLink();
    void eventLoopRunsDuringSilentReadBack();
    void eventLoopRunsWhileWriteWaits();

    // In the real window.
    void watchesRunWhileChooserIsOpen();
    void loadingVideoKeepsSwitchesWorking();
    void quitClosesTheLink();
    void quitDuringReadBackEndsAtOnce();
    void quitWhileWriteIsStuckEndsAtOnce();
};

void TestDeviceTab::initTestCase() {
    // As at start-up: the window's tests load a video with the shipped FFmpeg.
    fixFfmpegBin();
}

void TestDeviceTab::startsUnconnected() {
    TabFixture f;
    verifyUnconnected(f);
    const QStringList texts{"Loop Video",        "Live Video",          "Alphabetize Playback",
                            "Static Effect",     "Show Channel Number", "Show Volume",
                            "Random Start Time", "Random Start Channel"};
    const QStringList keys{"loopVideo",   "liveVideo",  "alphabetize",   "static",
                           "showChannel", "showVolume", "randStartTime", "randStartChan"};
    auto* frame = f.find<QWidget>(QStringLiteral("settingOptionsFrame"));
    QVERIFY(frame);
    QVERIFY(f.page->isAncestorOf(frame));
    QVERIFY(f.page->isAncestorOf(f.connectButton()));
    QStringList shown;
    for (const char* name : kSwitchNames) {
        SwitchButton* s = f.switchNamed(name);
        QVERIFY2(s && s->parentWidget() == frame, name);
        QVERIFY(!s->isChecked());
        shown << s->text();
    }
    QCOMPARE(shown, texts);
    for (const QString& key : keys)
        QCOMPARE(f.tab()->optionValue(key), 0);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("volume")), -1);
    auto* group = f.find<QGroupBox>(QStringLiteral("volumeLabelFrame"));
    QCOMPARE(group->title(), QStringLiteral("Volume"));
    QCOMPARE(f.scale()->parentWidget(), group);
    QCOMPARE(f.scale()->realValue(), 0.0);
    QCOMPARE(f.scale()->orientation(), Qt::Horizontal);
    QCOMPARE(f.scale()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f.tab()->volumeScaleValue(), 0.0);
}

void TestDeviceTab::tabAttachesItsTips() {
    TabFixture f;
    QStringList tipped;
    for (const CreateToolTip* tip : f.page->findChildren<CreateToolTip*>()) {
        QCOMPARE(tip->widget, tip->parent());
        tipped << tip->widget->objectName();
    }
    tipped.sort();
    QCOMPARE(tipped, (QStringList{"alphabetizeSwitch", "liveVideoSwitch", "loopVideoSwitch",
                                  "randomStartChannelSwitch", "randomStartTimeSwitch",
                                  "selectVDLButton", "showChannelNumberSwitch", "showStaticSwitch",
                                  "showVolumeSwitch", "volumeSlider"}));
}

void TestDeviceTab::noUsablePorts_data() {
    QTest::addColumn<QList<PortRecord>>("ports");
    QTest::newRow("no ports") << QList<PortRecord>{};
    QTest::newRow("only ports without hardware information")
        << QList<PortRecord>{{"/dev/ttyS0", "n/a", "n/a"}, {"/dev/ttyS1", "n/a", "n/a"}};
}

void TestDeviceTab::noUsablePorts() {
    QFETCH(QList<PortRecord>, ports);
    TabFixture f;
    f.ports.setPorts(ports);
    f.connectButton()->click();
    QCOMPARE(f.prompts.count("error"), 1);
    QCOMPARE(f.prompts.calls.first().title, QStringLiteral("No Devices"));
    QCOMPARE(f.prompts.calls.first().text, QStringLiteral("No serial devices found."));
    QVERIFY(!f.chooser());
    verifyUnconnected(f);
}

void TestDeviceTab::chooserListsPorts() {
    TabFixture f;
    f.ports.setPorts({{"/dev/ttyS0", "n/a", "n/a"},
                      {"/dev/ttyACM1", "Vidlet", "USB VID:PID=03EB:8009 SER=77 LOCATION=1-2"},
                      {"/dev/ttyUSB0", "FT232R", "USB VID:PID=0403:6001"}});
    f.connectButton()->click();
    QDialog* chooser = f.chooser();
    QVERIFY(chooser);
    QVERIFY(chooser->isVisible());
    QVERIFY(chooser->isWindow());
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Select Serial Device"));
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

    // Closing the chooser connects nothing.
    chooser->close();
    QTRY_VERIFY(!f.chooser());
    verifyUnconnected(f);
    QCOMPARE(f.prompts.calls.size(), 0);

    // Each press lists the ports afresh.
    f.ports.setPorts({{"/dev/ttyACM4", "Vidlet", "USB VID:PID=03EB:8009"}});
    f.connectButton()->click();
    chooser = f.chooser();
    QCOMPARE(listEntries(chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))),
             QStringList{"/dev/ttyACM4  |  USB VID:PID=03EB:8009"});
}

void TestDeviceTab::okWithoutSelectionKeepsChooser() {
    DeviceSimulator sim;
    TabFixture f;
    f.tab()->setReadTimeout(kReadTimeout);
    f.ports.setPorts({sim.record()});
    f.connectButton()->click();
    QPointer<QDialog> chooser = f.chooser();
    auto* ok = chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"));
    ok->click();
    QCOMPARE(f.prompts.count("warning"), 1);
    QCOMPARE(f.prompts.calls.first().title, QStringLiteral("No Selection"));
    QCOMPARE(f.prompts.calls.first().text, QStringLiteral("Please select a device."));
    QVERIFY(chooser && chooser->isVisible());
    verifyUnconnected(f);
    QCOMPARE(sim.received(), QByteArray());

    chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))->setCurrentRow(0);
    ok->click();
    QTRY_VERIFY_WITH_TIMEOUT(connectedShown(f), 20000);
    verifyConnected(f);
    QTRY_VERIFY(!chooser);
}

void TestDeviceTab::connectReadsTheDevice() {
    DeviceSimulator sim;
    sim.setOption("loopVideo", "true");
    sim.setOption("randStartChan", "true");
    sim.setOption("showChannel", "true");
    sim.setOption("volume", "3");
    sim.setOption("static", "true");
    TabFixture f;

    DiagCapture out;
    pressOk(f, f.ports, {sim.record()});
    // The flow has begun: the cursor is busy and the controls stay off until it ends.
    QVERIFY(cursorBusy());
    QVERIFY(f.tab()->isConnecting());
    QVERIFY(!f.switchNamed("loopVideoSwitch")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(connectedShown(f), 20000);

    verifyConnected(f);
    const QStringList lines = out.lines();
    const qsizetype opened = lines.indexOf(QStringLiteral("Opened serial port ") + sim.portName());
    const qsizetype set = lines.indexOf(QStringLiteral("Set device to VID:PID=03EB:8009"));
    const qsizetype asked =
        lines.indexOf(QStringLiteral("\rWriting serial command: \"{GET: loopVideo}\""));
    QVERIFY2(opened >= 0 && opened < set && set < asked, qPrintable(out.text()));

    QCOMPARE(sim.received(), pinSetupBytes() + getCommands());
    QCOMPARE(sim.getKeys().contains(QStringLiteral("static")), false);

    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("randStartChan")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("showChannel")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("randStartTime")), 0);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("liveVideo")), 0);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("static")), 0);  // never asked
    QVERIFY(f.switchNamed("loopVideoSwitch")->isChecked());
    QVERIFY(f.switchNamed("randomStartChannelSwitch")->isChecked());
    QVERIFY(f.switchNamed("showChannelNumberSwitch")->isChecked());
    QVERIFY(!f.switchNamed("showStaticSwitch")->isChecked());
    QCOMPARE(f.tab()->volumeScaleValue(), 50.0);
    QCOMPARE(f.scale()->realValue(), 50.0);
    QTRY_VERIFY(!f.chooser());
    QCOMPARE(f.prompts.calls.size(), 0);
    QVERIFY(!sim.portFree());
}

void TestDeviceTab::busyUntilTheReadBackEnds() {
    // The device holds its answers until the test lets it go on: the read-back is under way
    // for as long as the test wants.
    DeviceSimulator sim;
    sim.setSilent(true);
    sim.setOption("liveVideo", "true");
    TabFixture f;
    pressOk(f, f.ports, {sim.record()}, 0, 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(sim.getKeys().contains(QStringLiteral("loopVideo")), 10000);
    QVERIFY(cursorBusy());
    QVERIFY(f.tab()->isConnecting());
    QCOMPARE(f.connectButton()->text(), QStringLiteral("Reading settings..."));
    QVERIFY(!f.connectButton()->isEnabled());
    QVERIFY(!f.scale()->isEnabled());
    for (const char* name : kSwitchNames)
        QVERIFY2(!f.switchNamed(name)->isEnabled(), name);
    // A second OK meanwhile starts nothing.
    f.chooser()->findChild<QPushButton*>(QStringLiteral("deviceOkButton"))->click();
    QCOMPARE(f.prompts.calls.size(), 0);

    // The reply to the first get, late but within its reads; the others come at once.
    sim.send("{\"loopVideo\":false}\r\n");
    sim.setSilent(false);
    QTRY_VERIFY_WITH_TIMEOUT(connectedShown(f), 30000);
    verifyConnected(f);
    QVERIFY(f.switchNamed("liveVideoSwitch")->isChecked());
    QCOMPARE(sim.received(), pinSetupBytes() + getCommands());
}

void TestDeviceTab::readBack_data() {
    QTest::addColumn<QByteArray>("loopReply");    // the device's answer to {GET: loopVideo}
    QTest::addColumn<QByteArray>("volumeReply");  // the answer to {GET: volume}
    QTest::addColumn<bool>("loopBefore");
    QTest::addColumn<double>("scaleBefore");
    QTest::addColumn<int>("loopAfter");
    QTest::addColumn<double>("scaleAfter");
    QTest::addColumn<QString>("printed");  // a diagnostic that must appear

    QByteArray nine, ten;
    for (int i = 0; i < 10; ++i)
        (i < 9 ? nine : ten) += "{\"status\":\"busy\"}\r\n";
    ten = nine + ten;
    const QByteArray vol3 = "{\"volume\":3}\r\n";

    QTest::newRow("true, CR LF") << QByteArray("{\"loopVideo\":true}\r\n") << vol3 << false << 0.0
                                 << 1 << 50.0 << "true";
    QTest::newRow("false") << QByteArray("{\"loopVideo\":false}\r\n") << vol3 << true << 0.0 << 0
                           << 50.0 << "false";
    QTest::newRow("bare LF reads as off")
        << QByteArray("{\"loopVideo\":true}\n") << vol3 << true << 0.0 << 0 << 50.0 << "tru";
    QTest::newRow("blank after the colon reads as off")
        << QByteArray("{\"loopVideo\": true}\r\n") << vol3 << true << 0.0 << 0 << 50.0 << " true";
    QTest::newRow("volume 6") << QByteArray("{\"loopVideo\":true}\r\n")
                              << QByteArray("{\"volume\":6}\r\n") << false << 0.0 << 1 << 100.0
                              << "{\"volume\":6}";
    QTest::newRow("nine unrelated lines first")
        << nine + "{\"loopVideo\":true}\r\n"
        << nine + vol3 << false << 0.0 << 1 << 50.0 << "true";
    QTest::newRow("the reply as the eleventh line is missed")
        << ten + "{\"loopVideo\":true}\r\n"
        << ten + vol3 << false << 25.0 << 0 << 25.0 << "";
    QTest::newRow("quote must directly precede the key")
        << QByteArray("{\"loopVideo\":true}\r\n") << "{\"maxvolume\":6}\r\n" + vol3 << false << 0.0
        << 1 << 50.0 << "{\"volume\":3}";
    QTest::newRow("no colon keeps the value")
        << QByteArray("{\"loopVideo\" true}\r\n") << vol3 << true << 0.0 << 1 << 50.0
        << "The reply for loopVideo has no colon";
    QTest::newRow("volume not a number keeps the scale")
        << QByteArray("{\"loopVideo\":true}\r\n") << QByteArray("{\"volume\":loud}\r\n") << false
        << 25.0 << 1 << 25.0 << "The volume \"loud\" is not a number";
    QTest::newRow("reply not UTF-8 keeps the value")
        << QByteArray("{\"loopVideo\":tr\xc3ue}\r\n") << vol3 << true << 0.0 << 1 << 50.0
        << "The reply for loopVideo is not UTF-8";
    QTest::newRow("unrelated line not UTF-8, then the reply")
        << QByteArray("\xff\xfe\r\n{\"loopVideo\":true}\r\n") << vol3 << false << 0.0 << 1 << 50.0
        << "Skipped a line that is not UTF-8";
    QTest::newRow("volume beyond the scale stops at its end")
        << QByteArray("{\"loopVideo\":true}\r\n") << QByteArray("{\"volume\":9}\r\n") << false
        << 0.0 << 1 << 100.0 << "{\"volume\":9}";
}

void TestDeviceTab::readBack() {
    QFETCH(QByteArray, loopReply);
    QFETCH(QByteArray, volumeReply);
    QFETCH(bool, loopBefore);
    QFETCH(double, scaleBefore);
    QFETCH(int, loopAfter);
    QFETCH(double, scaleAfter);
    QFETCH(QString, printed);

    DeviceSimulator sim;
    sim.setReply("loopVideo", loopReply);
    sim.setReply("volume", volumeReply);
    sim.setOption("randStartTime", "true");
    sim.setOption("showChannel", "true");
    TabFixture f;
    // What the tab shows before the device is asked (as a previous device left it).
    f.switchNamed("loopVideoSwitch")->setChecked(loopBefore);
    f.tab()->setVolumeScale(scaleBefore);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), loopBefore ? 1 : 0);

    DiagCapture out;
    connectTo(f, f.ports, {sim.record()});
    verifyConnected(f);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), loopAfter);
    QCOMPARE(f.switchNamed("loopVideoSwitch")->isChecked(), loopAfter != 0);
    QCOMPARE(f.tab()->volumeScaleValue(), scaleAfter);
    QCOMPARE(f.scale()->realValue(), scaleAfter);
    if (!printed.isEmpty())
        QVERIFY2(out.text().contains(printed), qPrintable(out.text()));
    // The other keys are still read, and the link stays usable.
    QCOMPARE(f.tab()->optionValue(QStringLiteral("randStartTime")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("showChannel")), 1);
    QCOMPARE(sim.getKeys().size(), 8);
    f.switchNamed("liveVideoSwitch")->click();
    QTRY_VERIFY(sim.received().endsWith("{SET: liveVideo=true}"));
}

void TestDeviceTab::portThatIsNoVidlet_data() {
    QTest::addColumn<DeviceSimulator::Behaviour>("behaviour");
    QTest::addColumn<int>("keysAsked");
    QTest::addColumn<QString>("reason");
    using B = DeviceSimulator::Behaviour;
    const QString none = QStringLiteral("The device answered none of its settings.");
    QTest::newRow("silent") << B::Silent << 1
                            << "The device sent nothing when asked for its settings.";
    QTest::newRow("only unasked lines") << B::UnaskedLines << 8 << none;
    QTest::newRow("NUL bytes") << B::NulBytes << 8 << none;
    QTest::newRow("deep JSON") << B::DeepJson << 8 << none;
}

// A port whose device does not answer as a Vidlet (a wrong serial adapter): the tab says so,
// closes the port and stays unconnected, and every value keeps what it showed. A device that
// sends nothing at all is given up after the first key's reads.
void TestDeviceTab::portThatIsNoVidlet() {
    QFETCH(DeviceSimulator::Behaviour, behaviour);
    QFETCH(int, keysAsked);
    QFETCH(QString, reason);
    DeviceSimulator sim;
    sim.setBehaviour(behaviour);
    sim.setOption("liveVideo", "true");
    sim.setOption("volume", "6");
    TabFixture f;
    f.switchNamed("loopVideoSwitch")->setChecked(true);
    f.switchNamed("alphabetizeSwitch")->setChecked(true);
    f.switchNamed("showStaticSwitch")->setChecked(true);
    f.tab()->setVolumeScale(100.0 * 4 / 6);
    const double before = f.tab()->volumeScaleValue();

    // A short time-out: each key costs ten of them. The first key's reads give the device
    // half a second to say anything.
    pressOk(f, f.ports, {sim.record()}, 0, 0.05);
    QTRY_COMPARE_WITH_TIMEOUT(f.prompts.count("error"), 1, 20000);
    const PromptCall box = f.prompts.callsOf("error").first();
    QCOMPARE(box.title, QStringLiteral("Connection Failed"));
    QCOMPARE(box.text, sim.portName() + QStringLiteral(" is not a Vidlet:\n") + reason);
    verifyUnconnected(f);
    QVERIFY(!f.tab()->isConnecting());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(sim.portFree());
    QCOMPARE(sim.getKeys(), readBackKeyList().mid(0, keysAsked));
    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("alphabetize")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("static")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("liveVideo")), 0);
    QVERIFY(f.switchNamed("loopVideoSwitch")->isChecked());
    QCOMPARE(f.tab()->volumeScaleValue(), before);
    // The chooser stays for another port.
    QVERIFY(f.chooser());
    QCOMPARE(f.prompts.calls.size(), 1);
}

// A device that answers some keys: the tab shows what it sent, keeps the rest and names them.
// Lines that are no reply, also during the first key, do not end the read-back.
void TestDeviceTab::partlyAnsweringDeviceNamesWhatItKept() {
    DeviceSimulator sim;
    sim.setReply("loopVideo", "{\"status\":\"busy\"}\r\n");
    sim.setReply("liveVideo", "");
    sim.setReply("volume", "{\"state\":{\"volume\":3}}\r\n");
    sim.setOption("randStartChan", "true");
    sim.setOption("showChannel", "true");
    TabFixture f;
    f.switchNamed("liveVideoSwitch")->setChecked(true);
    f.tab()->setVolumeScale(100.0 * 4 / 6);
    const double before = f.tab()->volumeScaleValue();

    connectTo(f, f.ports, {sim.record()});
    verifyConnected(f);
    QCOMPARE(sim.getKeys(), readBackKeyList());
    QCOMPARE(f.tab()->optionValue(QStringLiteral("randStartChan")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("showChannel")), 1);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), 0);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("liveVideo")), 1);
    QVERIFY(f.switchNamed("liveVideoSwitch")->isChecked());
    QCOMPARE(f.tab()->volumeScaleValue(), before);
    QCOMPARE(f.prompts.calls.size(), 1);
    const PromptCall box = f.prompts.calls.first();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QCOMPARE(box.title, QStringLiteral("Settings Not Read"));
    QCOMPARE(box.text, QStringLiteral("No answer from the device for: Loop Video, Live Video, "
                                      "Volume.\nThese keep their previous values."));
}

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
    TabFixture f;
    connectQuietly(f, sim, true);

    auto* s = f.find<SwitchButton>(name);
    paintTelling(s);
    QCOMPARE(drawnState(s), QStringLiteral("off"));
    DiagCapture out;
    QTest::mouseClick(s, Qt::LeftButton);
    QVERIFY(s->isChecked());
    QCOMPARE(f.tab()->optionValue(key), 1);
    const QByteArray on = "{SET: " + key.toUtf8() + "=true}";
    QTRY_COMPARE(sim.received(), on);
    QTRY_VERIFY(
        out.lines().contains("\rWriting serial command: \"" + QString::fromUtf8(on) + "\""));
    // The user sees the switch on, under the mouse and after the page was away and back.
    QTRY_COMPARE(drawnState(s), QStringLiteral("on"));
    QTest::mouseMove(s, QPoint(s->width() / 2, s->height() / 2));
    QCOMPARE(drawnState(s), QStringLiteral("on"));
    f.page->hide();
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    QCOMPARE(drawnState(s), QStringLiteral("on"));

    s->click();
    QCOMPARE(f.tab()->optionValue(key), 0);
    QTRY_COMPARE(sim.received(), on + "{SET: " + key.toUtf8() + "=false}");
    QTRY_COMPARE(drawnState(s), QStringLiteral("off"));
    QCOMPARE(f.prompts.calls.size(), 0);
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
    TabFixture f;
    connectQuietly(f, sim);

    f.tab()->setVolumeScale(scale);
    f.tab()->writeVolumeSetting();
    const QByteArray sent = "{SET: volume=" + QByteArray::number(volume) + "}";
    QTRY_COMPARE(sim.received(), sent);
    QCOMPARE(f.tab()->volumeScaleValue(), position);
    QCOMPARE(f.scale()->realValue(), position);
    // From the snapped position the same step goes out again.
    f.tab()->writeVolumeSetting();
    QTRY_COMPARE(sim.received(), sent + sent);
    QCOMPARE(f.tab()->volumeScaleValue(), position);
}

void TestDeviceTab::draggingWritesOnlyOnRelease() {
    DeviceSimulator sim;
    TabFixture f;
    connectQuietly(f, sim, true);

    VolumeScale* scale = f.scale();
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
    const int span = groove.width() - handle.width();
    const QPoint start = handle.center();
    const QPoint at40(groove.x() + handle.width() / 2 + span * 40 / 100, start.y());

    QTest::mousePress(scale, Qt::LeftButton, {}, start);
    QTest::mouseMove(scale, QPoint((start.x() + at40.x()) / 2, start.y()));
    QTest::mouseMove(scale, at40);
    QVERIFY2(f.tab()->volumeScaleValue() > 35 && f.tab()->volumeScaleValue() < 45,
             qPrintable(QString::number(f.tab()->volumeScaleValue())));
    // Nothing went out while dragging: the first bytes the device sees are a marker's.
    f.tab()->serialWrite(QStringLiteral("#"));
    QTRY_COMPARE(sim.received(), QByteArray("#"));
    QTest::mouseRelease(scale, Qt::LeftButton, {}, at40);
    QTRY_COMPARE(sim.received(), QByteArray("#{SET: volume=2}"));
    QCOMPARE(f.tab()->volumeScaleValue(), 100.0 / 3);

    // A click on the groove moves the handle there; the release writes it.
    const QPoint nearEnd(groove.right() - 2, start.y());
    QTest::mouseClick(scale, Qt::LeftButton, {}, nearEnd);
    QTRY_COMPARE(sim.received(), QByteArray("#{SET: volume=2}{SET: volume=6}"));
    QCOMPARE(f.tab()->volumeScaleValue(), 100.0);
}

void TestDeviceTab::withoutLinkTogglesFlipBack() {
    TabFixture f;
    f.tab()->setDeviceControlsEnabled(QStringLiteral("enabled"));
    auto* loop = f.switchNamed("loopVideoSwitch");
    bool flippedBeforeWarning = false;
    f.prompts.onPrompt = [&](const PromptCall&) {
        flippedBeforeWarning =
            !loop->isChecked() && f.tab()->optionValue(QStringLiteral("loopVideo")) == 0;
    };
    loop->click();
    QVERIFY(!loop->isChecked());
    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), 0);
    QVERIFY(flippedBeforeWarning);
    QCOMPARE(f.prompts.count("warning"), 1);
    QCOMPARE(f.prompts.calls.last().title, QStringLiteral("No Vidlet device!"));
    QCOMPARE(f.prompts.calls.last().text, QStringLiteral("Please select a device."));

    // From on, the flip goes back to on.
    f.prompts.onPrompt = {};
    auto* showVolume = f.switchNamed("showVolumeSwitch");
    showVolume->setChecked(true);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("showVolume")), 1);
    showVolume->click();
    QVERIFY(showVolume->isChecked());
    QCOMPARE(f.tab()->optionValue(QStringLiteral("showVolume")), 1);
    QCOMPARE(f.prompts.count("warning"), 2);

    // The enabled scale warns and keeps its position; the disabled one says nothing.
    f.tab()->setVolumeScale(40.0);
    f.tab()->writeVolumeSetting();
    QCOMPARE(f.prompts.count("warning"), 3);
    QCOMPARE(f.tab()->volumeScaleValue(), 40.0);
    f.tab()->setDeviceControlsEnabled(QStringLiteral("disabled"));
    f.tab()->writeVolumeSetting();
    QCOMPARE(f.prompts.count("warning"), 3);
    QCOMPARE(f.tab()->volumeScaleValue(), 40.0);

    // The sender itself warns and sends nothing.
    f.tab()->serialWrite(QStringLiteral("{SET: volume=2}"));
    QCOMPARE(f.prompts.count("warning"), 4);
}

void TestDeviceTab::disabledControlsIgnoreTheMouse() {
    TabFixture f;
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    auto* loop = f.switchNamed("loopVideoSwitch");
    QTest::mouseClick(loop, Qt::LeftButton);
    VolumeScale* scale = f.scale();
    QTest::mouseClick(scale, Qt::LeftButton, {}, QPoint(scale->width() - 3, scale->height() / 2));
    QVERIFY(!loop->isChecked());
    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), 0);
    QCOMPARE(f.tab()->volumeScaleValue(), 0.0);
    QCOMPARE(f.prompts.calls.size(), 0);
}

void TestDeviceTab::lostDeviceReturnsToUnconnected() {
    TabFixture f;
    {
        DeviceSimulator sim;
        sim.setOption("liveVideo", "true");
        connectTo(f, f.ports, {sim.record()});
        verifyConnected(f);
        f.switchNamed("alphabetizeSwitch")->click();
        QTRY_VERIFY(sim.received().endsWith("{SET: alphabetize=true}"));
        f.tab()->setVolumeScale(100.0 * 5 / 6);
        f.tab()->writeVolumeSetting();
        QTRY_VERIFY(sim.received().endsWith("{SET: volume=5}"));
        sim.vanish();
        QTRY_VERIFY_WITH_TIMEOUT(!f.tab()->hasLink(), 5000);
    }
    verifyUnconnected(f);
    // The switches and the scale keep what they showed.
    QVERIFY(f.switchNamed("liveVideoSwitch")->isChecked());
    QVERIFY(f.switchNamed("alphabetizeSwitch")->isChecked());
    QCOMPARE(f.tab()->volumeScaleValue(), 100.0 * 5 / 6);
    QCOMPARE(f.prompts.calls.size(), 0);

    // Connecting again reads the device afresh.
    DeviceSimulator again;
    again.setOption("alphabetize", "false");
    again.setOption("showVolume", "true");
    again.setOption("volume", "1");
    connectTo(f, f.ports, {again.record()});
    verifyConnected(f);
    QVERIFY(again.received().startsWith(pinSetupBytes()));
    QVERIFY(!f.switchNamed("liveVideoSwitch")->isChecked());
    QVERIFY(!f.switchNamed("alphabetizeSwitch")->isChecked());
    QVERIFY(f.switchNamed("showVolumeSwitch")->isChecked());
    QCOMPARE(f.tab()->volumeScaleValue(), 100.0 / 6);
}

void TestDeviceTab::deviceLostWhileConnecting_data() {
    QTest::addColumn<bool>("halfReply");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("gone at a get")
        << false << QStringList{"loopVideo", "randStartTime", "randStartChan", "liveVideo"};
    QTest::newRow("half a reply, then gone") << true << QStringList{"loopVideo"};
}

// The device goes while it is read: the tab says the connection was lost and is unconnected at
// once; the chooser, which listed it, goes too.
void TestDeviceTab::deviceLostWhileConnecting() {
    QFETCH(bool, halfReply);
    QFETCH(QStringList, asked);
    DeviceSimulator sim;
    if (halfReply) {
        sim.setOption("loopVideo", "true");
        sim.setBehaviour(DeviceSimulator::Behaviour::HalfReplyThenGone);
    } else {
        sim.vanishOnGet("liveVideo");
    }
    TabFixture f;
    DiagCapture out;
    pressOk(f, f.ports, {sim.record()});
    QTRY_COMPARE_WITH_TIMEOUT(f.prompts.count("error"), 1, 10000);
    const PromptCall box = f.prompts.callsOf("error").first();
    QCOMPARE(box.title, QStringLiteral("Connection Failed"));
    QCOMPARE(box.text, QStringLiteral("Lost the connection to %1:\nThe device is no longer "
                                      "connected.")
                           .arg(sim.portName()));
    verifyUnconnected(f);
    QVERIFY(!f.tab()->isConnecting());
    QVERIFY(!QGuiApplication::overrideCursor());
    QTRY_VERIFY(!f.chooser());
    QVERIFY(out.text().contains(QStringLiteral("The Vidlet device failed: ")));
    QCOMPARE(sim.getKeys(), asked);
    QCOMPARE(f.tab()->optionValue(QStringLiteral("loopVideo")), 0);
    QCOMPARE(f.prompts.calls.size(), 1);
}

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
    QSerialPort other(sim.portName());
    PortRecord port = sim.record();
    if (why == QLatin1String("busy"))
        QVERIFY(other.open(QIODevice::ReadWrite));
    else if (why == QLatin1String("missing"))
        port.device = QStringLiteral("/dev/vidlet-gone");

    TabFixture f;
    f.tab()->setReadTimeout(kReadTimeout);
    f.ports.setPorts({port});
    f.connectButton()->click();
    QDialog* chooser = f.chooser();
    chooser->findChild<QListWidget*>(QStringLiteral("deviceList"))->setCurrentRow(0);
    if (why == QLatin1String("unlisted"))
        f.ports.setPorts({});
    chooser->findChild<QPushButton*>(QStringLiteral("deviceOkButton"))->click();

    QTRY_COMPARE_WITH_TIMEOUT(f.prompts.count("error"), 1, 10000);
    const PromptCall box = f.prompts.callsOf("error").first();
    QCOMPARE(box.title, QStringLiteral("Connection Failed"));
    QVERIFY2(box.text.contains(QStringLiteral("Could not open ") + port.device),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    verifyUnconnected(f);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(sim.received(), QByteArray());
    // The chooser stays for another try.
    QVERIFY(f.chooser());
}

void TestDeviceTab::chosenOfTwoAlikeDevicesIsOpened() {
    DeviceSimulator first, second;
    first.setOption("loopVideo", "true");
    second.setOption("liveVideo", "true");
    TabFixture f;
    connectTo(
        f, f.ports,
        {first.record("USB VID:PID=03EB:8009 SER=A"), second.record("USB VID:PID=03EB:8009 SER=B")},
        1);
    verifyConnected(f);
    QCOMPARE(first.received(), QByteArray());
    QCOMPARE(second.received(), pinSetupBytes() + getCommands());
    QVERIFY(f.switchNamed("liveVideoSwitch")->isChecked());
    QVERIFY(!f.switchNamed("loopVideoSwitch")->isChecked());
}

void TestDeviceTab::deviceTakingNoBytesDropsTheLink_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("a switch's command") << "switch";
    QTest::newRow("the volume's command") << "volume";
    QTest::newRow("the pin set-up") << "connect";
}

// A device that stops taking bytes fails the link after the write limit (2 s): the link is
// dropped, the tab is unconnected and says so as it does for a port that cannot be opened.
void TestDeviceTab::deviceTakingNoBytesDropsTheLink() {
    QFETCH(QString, when);
    DeviceSimulator sim;
    TabFixture f;
    DiagCapture out;
    if (when == QLatin1String("connect")) {
        sim.stopReading();
        pressOk(f, f.ports, {sim.record()});
    } else {
        connectTo(f, f.ports, {sim.record()});
        verifyConnected(f);
        sim.stopReading();
        sim.clearReceived();
        if (when == QLatin1String("switch")) {
            f.switchNamed("showVolumeSwitch")->click();
        } else {
            f.tab()->setVolumeScale(100);
            f.tab()->writeVolumeSetting();
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.prompts.count("error"), 1, 15000);
    const PromptCall box = f.prompts.callsOf("error").first();
    QCOMPARE(box.title, QStringLiteral("Connection Failed"));
    QCOMPARE(box.text, QStringLiteral("Could not write to %1:\nThe device did not take the data "
                                      "within 2 s.")
                           .arg(sim.portName()));
    verifyUnconnected(f);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(out.text().contains(QStringLiteral("Could not write to ") + sim.portName()));
    // The port is closed, and what the device did not take was dropped with it.
    QVERIFY(sim.portFree());
    sim.resumeReading();
    QVERIFY(sim.receiveMarker());
    QCOMPARE(sim.received(), QByteArray("#"));
    // A new connect works.
    connectTo(f, f.ports, {sim.record()});
    verifyConnected(f);
}

// While a silent device's read-back runs (ten reads of a second per key), the GUI thread goes on
// serving its events: a zero-time timer and a queued call come while the flow still waits.
void TestDeviceTab::eventLoopRunsDuringSilentReadBack() {
    DeviceSimulator sim;
    sim.setSilent(true);
    TabFixture f;
    pressOk(f, f.ports, {sim.record()}, 0, 1.0);
    QList<bool> servedWhileConnecting;
    QTimer::singleShot(0, f.tab(), [&] { servedWhileConnecting << f.tab()->isConnecting(); });
    QMetaObject::invokeMethod(
        f.tab(), [&] { servedWhileConnecting << f.tab()->isConnecting(); }, Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(servedWhileConnecting.size(), 2, 10000);
    QCOMPARE(servedWhileConnecting, (QList<bool>{true, true}));
    QTRY_VERIFY_WITH_TIMEOUT(sim.getKeys().contains(QStringLiteral("loopVideo")), 10000);
    // The read-back is still under way; closing the link ends it there.
    QVERIFY(f.tab()->isConnecting());
    f.tab()->closeLink();
    QCOMPARE(sim.getKeys(), QStringList{"loopVideo"});
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(sim.portFree());
}

// A write that waits for a device which takes nothing leaves the GUI thread free, and the tab
// stays connected until the write limit is reached.
void TestDeviceTab::eventLoopRunsWhileWriteWaits() {
    DeviceSimulator sim;
    TabFixture f;
    f.tab()->setWriteLimitMs(600000);
    connectTo(f, f.ports, {sim.record()});
    sim.stopReading();
    DiagCapture out;
    f.switchNamed("loopVideoSwitch")->click();
    QTRY_VERIFY(out.text().contains(QStringLiteral("{SET: loopVideo=true}")));
    bool served = false;
    QTimer::singleShot(0, f.tab(), [&] { served = true; });
    QTRY_VERIFY(served);
    verifyConnected(f);
    QVERIFY(!sim.received().contains("{SET: loopVideo=true}"));
    // The device takes the bytes again: the write goes through and the link carries on.
    sim.resumeReading();
    QTRY_VERIFY(sim.received().endsWith("{SET: loopVideo=true}"));
    f.switchNamed("loopVideoSwitch")->click();
    QTRY_VERIFY(sim.received().endsWith("{SET: loopVideo=false}"));
    verifyConnected(f);
    QCOMPARE(f.prompts.calls.size(), 0);
}

void TestDeviceTab::watchesRunWhileChooserIsOpen() {
    WindowTab w;
    w.f.ports->setPorts({{"/dev/ttyACM1", "Vidlet", "USB VID:PID=03EB:8009"}});
    w.connectButton()->click();
    QVERIFY(w.chooser() && w.chooser()->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    // The window goes on working meanwhile: the appearance watch keeps reading.
    const int reads = w.f.appearance->reads;
    QTRY_VERIFY(w.f.appearance->reads > reads);
    w.chooser()->close();
    QTRY_VERIFY(!w.chooser());
    verifyUnconnected(w);
}

void TestDeviceTab::loadingVideoKeepsSwitchesWorking() {
    QTemporaryDir dir;
    const QString clip = media::makeClip(dir.filePath(QStringLiteral("clip.mp4")));
    QVERIFY(!clip.isEmpty());
    DeviceSimulator sim;
    WindowTab w;
    connectTo(w, *w.f.ports, {sim.record()});
    verifyConnected(w);

    DiagCapture out;
    w.f.prompts->fileAnswers.enqueue(clip);
    w.find<QPushButton>(QStringLiteral("openFileButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        out.lines().contains(QStringLiteral("Video loaded: %1 (00:00:02)").arg(clip)), 30000);
    sim.clearReceived();
    w.switchNamed("randomStartTimeSwitch")->click();
    QTRY_COMPARE(sim.received(), QByteArray("{SET: randStartTime=true}"));
    QCOMPARE(w.tab()->optionValue(QStringLiteral("randStartTime")), 1);
    verifyConnected(w);
}

void TestDeviceTab::quitClosesTheLink() {
    DeviceSimulator sim;
    WindowTab w;
    w.f.root->show();
    QVERIFY(QTest::qWaitForWindowActive(w.f.root.get()));
    connectTo(w, *w.f.ports, {sim.record()});
    verifyConnected(w);
    w.f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.f.root.get()));
    QVERIFY(!sim.portFree());

    DiagCapture out;
    QTest::keyClick(w.f.root.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(w.f.eventLoopLeft->load(), 1);
    const QStringList lines = out.lines();
    const qsizetype quitLine = lines.indexOf(QStringLiteral("Running quit handler!"));
    QVERIFY2(quitLine >= 0, qPrintable(out.text()));
    QCOMPARE(lines.value(quitLine + 1), QStringLiteral("TV disconnected!"));
    // Closed when the quit handler ends.
    QVERIFY(sim.portFree());
}

// Ctrl+Q while a silent device is read back (ten reads of 30 s per key): the link's thread is
// stopped and waited for without finishing the read-back.
void TestDeviceTab::quitDuringReadBackEndsAtOnce() {
    DeviceSimulator sim;
    sim.setSilent(true);
    WindowTab w;
    w.f.root->show();
    QVERIFY(QTest::qWaitForWindowActive(w.f.root.get()));
    pressOk(w, *w.f.ports, {sim.record()}, 0, 30.0);
    QTRY_VERIFY_WITH_TIMEOUT(sim.getKeys().contains(QStringLiteral("loopVideo")), 10000);
    w.f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.f.root.get()));

    DiagCapture out;
    QTest::keyClick(w.f.root.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(w.f.eventLoopLeft->load(), 1);
    QCOMPARE(out.lines().mid(out.lines().indexOf(QStringLiteral("Running quit handler!"))),
             (QStringList{"Running quit handler!", "TV disconnected!"}));
    QCOMPARE(sim.getKeys(), QStringList{"loopVideo"});
    QVERIFY(sim.portFree());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Ctrl+Q while a write waits for a device that takes nothing, with no write limit at all: the
// write is given up and the port closed without waiting for the device.
void TestDeviceTab::quitWhileWriteIsStuckEndsAtOnce() {
    DeviceSimulator sim;
    WindowTab w;
    w.f.root->show();
    QVERIFY(QTest::qWaitForWindowActive(w.f.root.get()));
    w.tab()->setWriteLimitMs(-1);
    connectTo(w, *w.f.ports, {sim.record()});
    sim.stopReading();
    DiagCapture out;
    w.switchNamed("showChannelNumberSwitch")->click();
    QTRY_VERIFY(out.text().contains(QStringLiteral("{SET: showChannel=true}")));
    w.f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.f.root.get()));

    QTest::keyClick(w.f.root.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(w.f.eventLoopLeft->load(), 1);
    QVERIFY(out.lines().contains(QStringLiteral("TV disconnected!")));
    QVERIFY(sim.portFree());
    sim.resumeReading();
    QVERIFY(sim.receiveMarker());
    QVERIFY(!sim.received().contains("{SET: showChannel=true}"));
    QCOMPARE(w.f.prompts->calls.size(), 0);
}

QTEST_MAIN(TestDeviceTab)
#include "tst_devicetab.moc"
