// The "TV Settings" tab: the connect button and the device chooser, the eight option switches
// and the volume scale, the command sender with the option writers, the read-back of the
// device's options when it connects, and the watch that notices a lost device.
//
// Everything here runs on the GUI thread. Reads and writes on the link block it: the watch's
// read for up to the link's read time-out, the read-back for up to ten of them per option.
#include "common/Diagnostics.h"
#include "app/VidletConverter.h"
#include "common/SerIO.h"
#include "device/DeviceProtocol.h"
#include "device/SwitchButton.h"
#include "device/VolumeScale.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace DeviceProtocol;

namespace {
const QString kNoDeviceTitle = QStringLiteral("No Vidlet device!");
const QString kSelectDevice = QStringLiteral("Please select a device.");
const QString kConnectText = QStringLiteral("Connect to Vidlet");
const QString kConnectedText = QStringLiteral("Connected to Vidlet");

// Each list row keeps its port's name and hwid under these two roles, so on_ok() reads them back
// whole instead of taking the shown "device  |  hwid" text apart.
constexpr int kDeviceRole = Qt::UserRole;
constexpr int kHwidRole = Qt::UserRole + 1;

// The wait cursor for as long as it lives, also when the read-back ends with a serial error.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. A copy
    // would restore once too often, which is why copying is deleted.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
}  // namespace

// Builds the tab's widgets and ties each one to its value. All nine option controls have to exist
// before the last line, because setDeviceControlsEnabled() goes through their pointers without
// testing them.
void VidletConverter::buildDeviceTab() {
    auto* page = new QVBoxLayout(notebookFrame2);

    selectVDLButton = new QPushButton(kConnectText);
    selectVDLButton->setObjectName(QStringLiteral("selectVDLButton"));
    // Twenty characters wide, so that "Connected to Vidlet" fits as well.
    selectVDLButton->setMinimumWidth(
        selectVDLButton->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('0'))) + 16);
    connect(selectVDLButton, &QPushButton::clicked, this, [this] { selectVDL(); });

    settingOptionsFrame = new QFrame;
    settingOptionsFrame->setObjectName(QStringLiteral("settingOptionsFrame"));
    auto* column = new QVBoxLayout(settingOptionsFrame);

    // `button` is a reference to the member pointer, so storing the new switch through the row
    // fills in the member itself. `value` likewise refers to the member, not to a copy.
    struct Row {
        SwitchButton*& button;
        const char* name;
        const char* text;
        ObservableInt& value;
        void (VidletConverter::*writer)();
    };
    const Row rows[] = {
        {loopVideoSwitch, "loopVideoSwitch", "Loop Video", loopVideoSetting,
         &VidletConverter::writeLoopVideoSetting},
        {liveVideoSwitch, "liveVideoSwitch", "Live Video", liveVideoSetting,
         &VidletConverter::writeLiveVideoSetting},
        {alphabetizeSwitch, "alphabetizeSwitch", "Alphabetize Playback", alphabetizePlaybackSetting,
         &VidletConverter::writeAlphabetizePlaybackSetting},
        {showStaticSwitch, "showStaticSwitch", "Static Effect", showStaticSetting,
         &VidletConverter::writeShowStaticSetting},
        {showChannelNumberSwitch, "showChannelNumberSwitch", "Show Channel Number",
         showChannelNumberSetting, &VidletConverter::writeShowChannelNumberSetting},
        {showVolumeSwitch, "showVolumeSwitch", "Show Volume", showVolumeSetting,
         &VidletConverter::writeShowVolumeSetting},
        {randomStartTimeSwitch, "randomStartTimeSwitch", "Random Start Time",
         randomStartTimeSetting, &VidletConverter::writeRandomStartTimeSetting},
        {randomStartChannelSwitch, "randomStartChannelSwitch", "Random Start Channel",
         randomStartChannelSetting, &VidletConverter::writeRandomStartChannelSetting},
    };
    for (const Row& row : rows) {
        auto* button = new SwitchButton(QString::fromUtf8(row.text));
        button->setObjectName(QString::fromUtf8(row.name));
        // The switch starts from the value the program already holds. The observer connected below
        // only covers changes made after this.
        button->setChecked(row.value != 0);
        row.button = button;
        // The switch shows its value, whoever sets it (the read-back, a flip-back).
        row.value.observe(
            [this, button](int v) { runOnGui([button, v] { button->setChecked(v != 0); }); });
        // A toggle sets the value first, then its writer runs.
        ObservableInt* value = &row.value;
        // The table of rows is gone when this function returns, while the click handler lives on.
        // It therefore captures the address of the member and a copy of the writer, not the row.
        const auto writer = row.writer;
        // The writers take no argument and read the state from the value, so a writer run before
        // the assignment would send the old state.
        connect(button, &SwitchButton::clicked, this, [this, value, writer](bool checked) {
            *value = checked ? 1 : 0;
            (this->*writer)();
        });
        column->addWidget(button);
    }

    volumeLabelFrame = new QGroupBox(QStringLiteral("Volume"));
    volumeLabelFrame->setObjectName(QStringLiteral("volumeLabelFrame"));
    auto* volumeLayout = new QVBoxLayout(volumeLabelFrame);
    volumeLayout->setContentsMargins(5, 0, 5, 3);
    volumeSlider = new VolumeScale;
    volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider->setRealValue(volumeSliderVar);
    volumeLayout->addWidget(volumeSlider);
    // Moving the handle only stores the position. The command goes out when the left button is
    // released, so one drag sends one command and not one for every position passed.
    connect(volumeSlider, &VolumeScale::realValueMoved, this,
            [this](double v) { volumeSliderVar = v; });
    connect(volumeSlider, &VolumeScale::leftButtonReleased, this, [this] { writeVolumeSetting(); });
    column->addWidget(volumeLabelFrame);

    // The button and the options share the page's height, each centred in its half.
    page->addWidget(selectVDLButton, 1, Qt::AlignCenter);
    page->addWidget(settingOptionsFrame, 1, Qt::AlignCenter);

    // No link exists yet, so the options start locked, in line with the "Connect to Vidlet" text
    // on the button. on_ok() unlocks them.
    setDeviceControlsEnabled(QStringLiteral("disabled"));
}

// ---- sending ----

void VidletConverter::serialWrite(const QString& command) {
    // Without a link the user is warned and the call returns normally. A failed write throws a
    // SerialError instead: sendDeviceCommand() catches it, while readDeviceSettings() lets it
    // through to on_ok().
    if (!vdlPort) {
        prompts().warning(this, kNoDeviceTitle, kSelectDevice);
        return;
    }
    diag(QStringLiteral("\n\rWriting serial command: \"") + command + QLatin1Char('"'));
    vdlPort->write(command.toUtf8());
}

// For commands that start from a control. A serial error is logged and goes no further, and the
// control keeps its new state although the device may not have received it.
void VidletConverter::sendDeviceCommand(const QString& command) {
    try {
        serialWrite(command);
    } catch (const SerialError& e) {
        // The watch notices a lost device at its next read and resets the tab.
        diag(QStringLiteral("Could not send ") + command + QStringLiteral(": ") + e.message());
    }
}

// Expects the value to be toggled already, as the click handler does. With a link it sends the new
// state; without one it turns the value back, and the observer from buildDeviceTab() moves the
// switch back with it.
void VidletConverter::writeOnOffSetting(ObservableInt& value, const QString& key) {
    if (!vdlPort) {
        // Undo the toggle: nothing reached a device.
        value = value != 0 ? 0 : 1;
        prompts().warning(this, kNoDeviceTitle, kSelectDevice);
        return;
    }
    sendDeviceCommand(setCommand(key, onOffText(value)));
}

// The key texts in these writers have to match those in deviceOptionValue(): one side sends under
// the key, the other looks up the value to update when the device answers with it.
void VidletConverter::writeLoopVideoSetting() {
    writeOnOffSetting(loopVideoSetting, QStringLiteral("loopVideo"));
}
void VidletConverter::writeLiveVideoSetting() {
    writeOnOffSetting(liveVideoSetting, QStringLiteral("liveVideo"));
}
void VidletConverter::writeAlphabetizePlaybackSetting() {
    writeOnOffSetting(alphabetizePlaybackSetting, QStringLiteral("alphabetize"));
}
// "static" is sent but never asked for, so connecting leaves this switch as the program had it,
// whatever the device is set to.
void VidletConverter::writeShowStaticSetting() {
    writeOnOffSetting(showStaticSetting, QStringLiteral("static"));
}
void VidletConverter::writeShowChannelNumberSetting() {
    writeOnOffSetting(showChannelNumberSetting, QStringLiteral("showChannel"));
}
void VidletConverter::writeShowVolumeSetting() {
    writeOnOffSetting(showVolumeSetting, QStringLiteral("showVolume"));
}
void VidletConverter::writeRandomStartTimeSetting() {
    writeOnOffSetting(randomStartTimeSetting, QStringLiteral("randStartTime"));
}
void VidletConverter::writeRandomStartChannelSetting() {
    writeOnOffSetting(randomStartChannelSetting, QStringLiteral("randStartChan"));
}

// The stored value is read back from the slider rather than taken from the argument, so the two
// agree even if the slider settles on a slightly different position.
void VidletConverter::setVolumeScale(double value) {
    volumeSlider->setRealValue(value);
    volumeSliderVar = volumeSlider->realValue();
}

// Runs when the left button is released on the scale. A release on the locked scale stays silent,
// since the tab already shows that no device is connected.
void VidletConverter::writeVolumeSetting() {
    if (!vdlPort) {
        if (volumeSlider->isEnabled())
            prompts().warning(this, kNoDeviceTitle, kSelectDevice);
        return;
    }
    // Snaps the scale to a step the device knows. A handle let go at 48 is nearest to step 3, so
    // the scale jumps to 50 and "{SET: volume=3}" is sent.
    const int volume = deviceVolume(volumeSliderVar);
    setVolumeScale(scaleForVolume(volume));
    sendDeviceCommand(setCommand(volumeKey, QString::number(volume)));
}

// ---- reading back ----

ObservableInt* VidletConverter::deviceOptionValue(const QString& key) {
    // The table holds addresses of this object's members, so it is built on each call. The pointer
    // returned refers to the member and stays valid as long as the converter does.
    const std::pair<const char*, ObservableInt*> table[] = {
        {"loopVideo", &loopVideoSetting},
        {"randStartTime", &randomStartTimeSetting},
        {"randStartChan", &randomStartChannelSetting},
        {"liveVideo", &liveVideoSetting},
        {"alphabetize", &alphabetizePlaybackSetting},
        {"showVolume", &showVolumeSetting},
        {"showChannel", &showChannelNumberSetting},
        {"static", &showStaticSetting},
    };
    for (const auto& [name, value] : table) {
        if (key == QLatin1String(name))
            return value;
    }
    // A key without an on/off value, the volume among them, gives null. readDeviceSettings()
    // handles the volume before it asks here and passes over other unknown keys.
    return nullptr;
}

// Asks for one option at a time and waits for its answer before sending the next get command.
// Serial errors are not caught here: they end the read-back midway, with the options read so far
// already updated, and on_ok() deals with them.
void VidletConverter::readDeviceSettings() {
    if (!vdlPort)
        return;
    for (const QString& key : readBackKeys()) {
        serialWrite(getCommand(key));
        // The reply is recognised by its quoted key, not by its place. Other output of the device,
        // or a late answer without this key in quotes, is dropped and counts towards the ten
        // lines.
        const OptionReply reply = readReply(
            key, [this] { return vdlPort->readLine(); },
            [](const QString& problem) { diag(problem); });
        if (reply.kind == OptionReply::Kind::Missing)
            continue;  // the option keeps its value
        if (reply.kind == OptionReply::Kind::Malformed) {
            diag(reply.problem + QStringLiteral("; keeping the value shown"));
            continue;
        }
        // The volume is a number and not a true/false word, so it is read by its own rule and has
        // no entry in deviceOptionValue().
        if (key == volumeKey) {
            QString shown = reply.line;
            // The reply line still has its line end. Both characters are removed in any order and
            // number, so "\r\n" and "\n" give the same log line.
            while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r')))
                shown.chop(1);
            diag(shown);
            // The number goes to the scale without being rounded to a step: 3 puts the handle at
            // 50. Text that is no finite number leaves the scale alone.
            if (const std::optional<double> volume = volumeFromText(reply.valueText))
                setVolumeScale(scaleForVolume(*volume));
            else
                diag(QStringLiteral("The volume \"%1\" is not a number; keeping the value shown")
                         .arg(reply.valueText));
        } else if (ObservableInt* value = deviceOptionValue(key)) {
            // Setting the value is enough to update the tab, because the observer from
            // buildDeviceTab() moves the switch. Text other than exactly "true" turns the option
            // off.
            diag(reply.valueText);
            *value = isOn(reply.valueText) ? 1 : 0;
        }
    }
}

// ---- connecting ----

void VidletConverter::selectVDL() {
    // Ports whose hwid is "n/a" are left out: on_ok() finds the device again by the ids in that
    // text, which such a port lacks.
    QList<PortRecord> ports;
    for (const PortRecord& port : portEnumerator().ports()) {
        if (port.hwid != QLatin1String("n/a"))
            ports.push_back(port);
    }
    if (ports.isEmpty()) {
        prompts().error(this, QStringLiteral("No Devices"),
                        QStringLiteral("No serial devices found."));
        return;
    }

    // A new chooser each time, listing the ports as they are now.
    if (deviceChooser)
        deviceChooser->close();
    auto* chooser = new QDialog(this);
    chooser->setObjectName(QStringLiteral("deviceChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // The main window stays usable while the chooser is open, so the connect button can be pressed
    // again. That is why an earlier chooser is closed above.
    chooser->setModal(false);
    chooser->setWindowTitle(QStringLiteral("Select Serial Device"));

    auto* layout = new QVBoxLayout(chooser);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("Available Serial Devices:"));
    label->setContentsMargins(10, 5, 10, 5);
    layout->addWidget(label);

    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("deviceList"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    const QFontMetrics fm = list->fontMetrics();
    // Sixty characters as wide as "0", ten lines high.
    list->setMinimumSize(
        fm.horizontalAdvance(QString(60, QLatin1Char('0'))) + 2 * list->frameWidth(),
        fm.lineSpacing() * 10 + 2 * list->frameWidth());
    for (const PortRecord& port : ports) {
        // Giving the list as parent both adds the row and hands its ownership to the list, so
        // nothing has to be deleted here.
        auto* item = new QListWidgetItem(port.device + QStringLiteral("  |  ") + port.hwid, list);
        item->setData(kDeviceRole, port.device);
        item->setData(kHwidRole, port.hwid);
    }
    auto* listBox = new QWidget;
    auto* listMargins = new QVBoxLayout(listBox);
    listMargins->setContentsMargins(10, 5, 10, 5);
    listMargins->addWidget(list);
    layout->addWidget(listBox);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("deviceOkButton"));
    auto* okBox = new QWidget;
    auto* okMargins = new QHBoxLayout(okBox);
    okMargins->setContentsMargins(0, 5, 0, 5);
    okMargins->addWidget(ok, 0, Qt::AlignCenter);
    layout->addWidget(okBox);
    // The click names its own dialog as the current chooser first, so on_ok() looks for the
    // selection in the window whose button was pressed.
    connect(ok, &QPushButton::clicked, this, [this, chooser] {
        deviceChooser = chooser;
        on_ok();
    });

    deviceChooser = chooser;
    chooser->show();
}

// Turns the selected row into an open link, reads the options back and only then unlocks the tab.
// Each early return leaves the options locked and the chooser open, so the user can select again.
void VidletConverter::on_ok() {
    // The list is found by its object name, which has to stay the same as the one set in
    // selectVDL().
    QListWidget* list = deviceChooser
                            ? deviceChooser->findChild<QListWidget*>(QStringLiteral("deviceList"))
                            : nullptr;
    if (!list)
        return;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        prompts().warning(deviceChooser, QStringLiteral("No Selection"), kSelectDevice);
        return;
    }
    const QString chosen = selected.first()->data(kDeviceRole).toString();
    // Cuts the ids out of the hwid text: "USB VID:PID=1234:5678 SER=1" would give
    // "VID:PID=1234:5678". What follows, such as a serial number, is not part of the match.
    const QString vidPid = selected.first()->data(kHwidRole).toString().mid(4, 17);

    // Replaces any link left from an earlier attempt. The object is needed before the port is
    // known, because get_port() is called on it, so every path that fails to open has to reset it
    // again.
    vdlPort = std::make_unique<SerIO>(&portEnumerator());

    // The chosen port if it is still there with the same ids, so that of two devices of one
    // kind the one chosen is opened; otherwise the first port with the chosen one's ids (the
    // same device, plugged in again under another name).
    QString device;
    // The ports are listed afresh, since the chooser may have been open for a while and devices
    // can come and go meanwhile.
    for (const PortRecord& port : portEnumerator().ports()) {
        if (port.device == chosen && port.hwid.contains(vidPid))
            device = chosen;
    }
    if (device.isEmpty())
        device = vdlPort->get_port(vidPid).value_or(QString());

    // The link is dropped before the message is shown. A watch poll that runs while the message is
    // up then finds no link, instead of reading from one that never opened.
    const auto failedToOpen = [this](const QString& port, const QString& reason) {
        vdlPort.reset();
        diag(QStringLiteral("Could not open %1: %2").arg(port, reason));
        prompts().error(deviceChooser, QStringLiteral("Connection Failed"),
                        QStringLiteral("Could not open %1:\n%2").arg(port, reason));
    };
    if (device.isEmpty()) {
        failedToOpen(chosen, QStringLiteral("The device is no longer connected."));
        return;
    }

    try {
        vdlPort->connect(device, 115200, 8, deviceReadTimeout);
        diag(QStringLiteral("Set device to ") + vidPid);
        // Covers the read-back only. Leaving the block through an exception destroys it before the
        // handler runs, so an error message appears under the normal cursor.
        BusyCursor busy;
        readDeviceSettings();
    } catch (const SerialOpenError& e) {
        failedToOpen(e.port(), e.reason());
        return;
    } catch (const SerialError& e) {
        // The device failed after opening; the link stays in vdlPort and the watch's next
        // read returns the tab to its unconnected state.
        diag(QStringLiteral("The Vidlet device failed: ") + e.message());
        return;
    }

    // Reached only when the read-back ran to its end without a serial error. Replies that were
    // missing or malformed do not prevent it; those options keep the values shown.
    setDeviceControlsEnabled(QStringLiteral("enabled"));
    selectVDLButton->setText(kConnectedText);
    // No second connection can be started while this one lasts. The watch enables the button again
    // when the device is lost.
    selectVDLButton->setEnabled(false);
    if (deviceChooser)
        deviceChooser->close();
}

// Only the exact text "enabled" unlocks the controls; any other text locks them.
void VidletConverter::setDeviceControlsEnabled(const QString& state) {
    const bool enabled = state == QLatin1String("enabled");
    QWidget* const controls[] = {
        volumeSlider,      loopVideoSwitch,       liveVideoSwitch,
        alphabetizeSwitch, showStaticSwitch,      showChannelNumberSwitch,
        showVolumeSwitch,  randomStartTimeSwitch, randomStartChannelSwitch,
    };
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

// Notices a lost device by reading from it: a serial error is taken as the sign that it is gone.
// Since the read-back runs on the same thread without returning to the event loop, a poll cannot
// take a reply away from it.
void VidletConverter::serialDisconnectPollLoop() {
    if (vdlPort) {
        try {
            vdlPort->readLine();  // whatever the device says unasked is dropped
        } catch (const SerialError& e) {
            diag(QStringLiteral("The Vidlet device is gone: ") + e.message());
            // With the link gone the tab returns to the state buildDeviceTab() left it in, except
            // that the options keep their last values.
            vdlPort.reset();
            setDeviceControlsEnabled(QStringLiteral("disabled"));
            selectVDLButton->setText(kConnectText);
            selectVDLButton->setEnabled(true);
        }
    }
    // Armed again after the read has finished, so slow reads do not pile up, and also without a
    // link, so a later connection is watched too. One first call is enough; each further one from
    // outside would start a second chain of polls.
    QTimer::singleShot(500, this, [this] { serialDisconnectPollLoop(); });
}
