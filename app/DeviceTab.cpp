/*
 * Builds the page of device settings and drives the connection to one device at a time through a
 * DeviceLink. A press of the connect button leads to a chooser, its OK creates the link, and the
 * link's signals carry the flow on: connected starts the read-back, whose answers set the switches
 * and the volume scale. A user's change runs the other way, from control to value to writer to
 * link. The table of on/off options ties keys, values, switches and writers together, and
 * m_connecting, m_busy and m_link say how far a connection has come.
 */
#include "app/DeviceTab.h"

#include "app/SwitchButton.h"
#include "app/ToolTips.h"
#include "app/VolumeScale.h"
#include "common/Diagnostics.h"
#include "common/Prompts.h"
#include "common/SerIO.h"
#include "common/SerialPorts.h"
#include "device/DeviceLink.h"
#include "device/DeviceProtocol.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace DeviceProtocol;

namespace {
// kConnectText, kReadingText and kConnectedText are the connect button's three states:
// unconnected, reading back, connected. kSelectDevice serves both the missing link and an OK with
// nothing selected.
const QString kNoDeviceTitle = QStringLiteral("No Vidlet device!");
const QString kSelectDevice = QStringLiteral("Please select a device.");
const QString kConnectText = QStringLiteral("Connect to Vidlet");
const QString kConnectedText = QStringLiteral("Connected to Vidlet");
const QString kConnectionFailed = QStringLiteral("Connection Failed");
const QString kReadingText = QStringLiteral("Reading settings...");

// The chooser's items carry the port name and the hardware ids apart, so on_ok need not take the
// displayed row to pieces.
constexpr int kDeviceRole = Qt::UserRole;
constexpr int kHwidRole = Qt::UserRole + 1;
}  // namespace

// One row per on/off option. The pointers to members let one loop and one lookup reach the value,
// switch and writer of an option in the tab at hand, since the table itself is shared by all tabs.
struct DeviceTab::OnOffOption {
    const char* key;
    const char* name;
    const char* text;
    int DeviceTab::*value;
    SwitchButton* DeviceTab::*button;
    void (DeviceTab::*writer)();
};

// The keys must be those the writers pass to writeOnOffSetting, which looks its row up here again.
// A new option needs a row, its three members, and its switch in setDeviceControlsEnabled, which
// has a list of its own.
std::span<const DeviceTab::OnOffOption> DeviceTab::onOffOptions() {
    // Static, because the returned span only points at the array.
    static const OnOffOption options[] = {
        {"loopVideo", "loopVideoSwitch", "Loop Video", &DeviceTab::loopVideoSetting,
         &DeviceTab::loopVideoSwitch, &DeviceTab::writeLoopVideoSetting},
        {"liveVideo", "liveVideoSwitch", "Live Video", &DeviceTab::liveVideoSetting,
         &DeviceTab::liveVideoSwitch, &DeviceTab::writeLiveVideoSetting},
        {"alphabetize", "alphabetizeSwitch", "Alphabetize Playback",
         &DeviceTab::alphabetizePlaybackSetting, &DeviceTab::alphabetizeSwitch,
         &DeviceTab::writeAlphabetizePlaybackSetting},
        {"static", "showStaticSwitch", "Static Effect", &DeviceTab::showStaticSetting,
         &DeviceTab::showStaticSwitch, &DeviceTab::writeShowStaticSetting},
        {"showChannel", "showChannelNumberSwitch", "Show Channel Number",
         &DeviceTab::showChannelNumberSetting, &DeviceTab::showChannelNumberSwitch,
         &DeviceTab::writeShowChannelNumberSetting},
        {"showVolume", "showVolumeSwitch", "Show Volume", &DeviceTab::showVolumeSetting,
         &DeviceTab::showVolumeSwitch, &DeviceTab::writeShowVolumeSetting},
        {"randStartTime", "randomStartTimeSwitch", "Random Start Time",
         &DeviceTab::randomStartTimeSetting, &DeviceTab::randomStartTimeSwitch,
         &DeviceTab::writeRandomStartTimeSetting},
        {"randStartChan", "randomStartChannelSwitch", "Random Start Channel",
         &DeviceTab::randomStartChannelSetting, &DeviceTab::randomStartChannelSwitch,
         &DeviceTab::writeRandomStartChannelSetting},
    };
    return options;
}

// Null is an ordinary answer here: onReadBackDone takes it for the volume and onReadBack ignores
// the key, but writeOnOffSetting dereferences the result and so needs a key from the table.
const DeviceTab::OnOffOption* DeviceTab::onOffOption(const QString& key) {
    for (const OnOffOption& option : onOffOptions()) {
        if (key == QLatin1String(option.key))
            return &option;
    }
    return nullptr;
}

DeviceTab::DeviceTab(Prompts& prompts, PortEnumerator& ports, AppearanceReader* appearance,
                     QWidget* parent)
    : QWidget(parent),
      m_prompts(prompts),
      m_ports(ports),
      m_writeLimitMs(DeviceLink::defaultWriteLimitMs) {
    setObjectName(QStringLiteral("deviceTab"));
    setMinimumSize(400, 400);
    buildDeviceTab(appearance);
}

// The busy cursor belongs to the application, not to the tab, so a tab destroyed in the middle of
// connecting has to take it back here.
DeviceTab::~DeviceTab() {
    if (m_link)
        m_link->close();
    setBusy(false);
}

// The widgets are made without a parent and get one as they enter a layout. Starting values are
// put into the switches and the scale before their signals are connected, so building the page
// runs no handler.
void DeviceTab::buildDeviceTab(AppearanceReader* appearance) {
    auto* page = new QVBoxLayout(this);

    selectVDLButton = new QPushButton(kConnectText);
    selectVDLButton->setObjectName(QStringLiteral("selectVDLButton"));
    // Twenty characters wide, so that "Connected to Vidlet" fits as well.
    selectVDLButton->setMinimumWidth(
        selectVDLButton->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('0'))) + 16);
    connect(selectVDLButton, &QPushButton::clicked, this, [this] { selectVDL(); });

    settingOptionsFrame = new QFrame;
    settingOptionsFrame->setObjectName(QStringLiteral("settingOptionsFrame"));
    auto* column = new QVBoxLayout(settingOptionsFrame);

    for (const OnOffOption& option : onOffOptions()) {
        auto* button = new SwitchButton(QString::fromUtf8(option.text));
        button->setObjectName(QString::fromUtf8(option.name));
        button->setChecked(this->*option.value != 0);
        this->*option.button = button;
        // The value follows the switch, so a toggle has set it when the writer runs.
        int* value = &(this->*option.value);
        // The captured address is that of a member, valid as long as the tab, which is also the
        // context of the connection.
        connect(button, &SwitchButton::toggled, this, [value](bool on) { *value = on ? 1 : 0; });
        // The writer hangs on the click, not on the toggle: setOnOffValue changes the check state
        // too, and a read-back value should not be sent straight back to the device.
        connect(button, &SwitchButton::clicked, this,
                [this, writer = option.writer] { (this->*writer)(); });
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
    connect(volumeSlider, &VolumeScale::realValueMoved, this,
            [this](double v) { volumeSliderVar = v; });
    // Moving the scale only updates volumeSliderVar; the command goes out on release, so one drag
    // sends one volume and not each position on the way.
    connect(volumeSlider, &VolumeScale::leftButtonReleased, this, [this] { writeVolumeSetting(); });
    column->addWidget(volumeLabelFrame);

    // The button and the options share the page's height, each centred in its half.
    page->addWidget(selectVDLButton, 1, Qt::AlignCenter);
    page->addWidget(settingOptionsFrame, 1, Qt::AlignCenter);

    // The controls stay disabled until onReadBackDone enables them, so nobody changes a setting
    // before the device's own values are shown.
    setDeviceControlsEnabled(QStringLiteral("disabled"));

    // The first string of each row is the object name given to a control above, so a renamed
    // control needs its row changed as well.
    static constexpr ToolTips::Tip tips[] = {
        {"selectVDLButton", "selectVDLButtonTip", "Connect to Vidlet device port"},
        {"loopVideoSwitch", "loopVideoSwitchTip", "Repeatedly loop current video"},
        {"liveVideoSwitch", "liveVideoSwitchTip", "Imitate random tune-in time to video"},
        {"alphabetizeSwitch", "alphabetizeSwitchTip", "Play videos in alphabetical order"},
        {"showStaticSwitch", "staticEffectSwitchTip", "Imitate static effects on channel change"},
        {"showChannelNumberSwitch", "showChannelNumberTip",
         "Show channel number briefly on channel change"},
        {"showVolumeSwitch", "showVolumeTip", "Show volume slider on volume change"},
        {"randomStartTimeSwitch", "randomStartTimeTip", "Randomize video playback time on startup"},
        {"randomStartChannelSwitch", "randomStartChannelTip", "Randomize first video on startup"},
        {"volumeSlider", "volumeSliderTip", "Set audio playback volume"},
    };
    ToolTips::attach(this, tips, appearance);
}

// ---- values ----

int DeviceTab::optionValue(const QString& key) const {
    const OnOffOption* option = onOffOption(key);
    return option ? this->*option->value : -1;
}

// Keeps value and switch in step when the change does not come from a click. The value is stored
// first; the toggled handler that setChecked may run then stores the same 0 or 1 again.
void DeviceTab::setOnOffValue(const OnOffOption& option, int value) {
    this->*option.value = value;
    (this->*option.button)->setChecked(value != 0);
}

// The position is read back from the slider, so volumeSliderVar holds what the scale really shows:
// 120 goes in, 100 is kept.
void DeviceTab::setVolumeScale(double value) {
    volumeSlider->setRealValue(value);
    volumeSliderVar = volumeSlider->realValue();
}

// ---- sending ----

void DeviceTab::serialWrite(const QString& command) {
    // Tests only whether a link is held. After closeLink one still is, though closed, so a late
    // command brings up no warning.
    if (!m_link) {
        m_prompts.warning(this, kNoDeviceTitle, kSelectDevice);
        return;
    }
    m_link->write(command);
}

// By now the toggle has already changed `value`, a reference to the option's member. With "Loop
// Video" at 0 and no link, the click makes it 1, and the undo puts 0 back into value and switch
// before the warning shows.
void DeviceTab::writeOnOffSetting(int& value, const QString& key) {
    if (!m_link) {
        // Undo the toggle: nothing reached a device.
        setOnOffValue(*onOffOption(key), value != 0 ? 0 : 1);
        m_prompts.warning(this, kNoDeviceTitle, kSelectDevice);
        return;
    }
    serialWrite(setCommand(key, onOffText(value)));
}

void DeviceTab::writeLoopVideoSetting() {
    writeOnOffSetting(loopVideoSetting, QStringLiteral("loopVideo"));
}
void DeviceTab::writeLiveVideoSetting() {
    writeOnOffSetting(liveVideoSetting, QStringLiteral("liveVideo"));
}
void DeviceTab::writeAlphabetizePlaybackSetting() {
    writeOnOffSetting(alphabetizePlaybackSetting, QStringLiteral("alphabetize"));
}
void DeviceTab::writeShowStaticSetting() {
    writeOnOffSetting(showStaticSetting, QStringLiteral("static"));
}
void DeviceTab::writeShowChannelNumberSetting() {
    writeOnOffSetting(showChannelNumberSetting, QStringLiteral("showChannel"));
}
void DeviceTab::writeShowVolumeSetting() {
    writeOnOffSetting(showVolumeSetting, QStringLiteral("showVolume"));
}
void DeviceTab::writeRandomStartTimeSetting() {
    writeOnOffSetting(randomStartTimeSetting, QStringLiteral("randStartTime"));
}
void DeviceTab::writeRandomStartChannelSetting() {
    writeOnOffSetting(randomStartChannelSetting, QStringLiteral("randStartChan"));
}

// Without a link, a release over the disabled scale stays silent, because the signal can come from
// a control the user could not move; the warning is for an enabled scale only.
void DeviceTab::writeVolumeSetting() {
    if (!m_link) {
        if (volumeSlider->isEnabled())
            m_prompts.warning(this, kNoDeviceTitle, kSelectDevice);
        return;
    }
    // The position is turned into the device's volume and back again, so the scale comes to rest
    // on the step that is sent and not where the mouse let go.
    const int volume = deviceVolume(volumeSliderVar);
    setVolumeScale(scaleForVolume(volume));
    serialWrite(setCommand(volumeKey, QString::number(volume)));
}

// ---- reading back ----

void DeviceTab::readDeviceSettings() {
    // Only starts the reading; the rest happens in onReadBack for the answers and in
    // onReadBackDone or onNotVidlet at the end. In the connect flow the cursor is busy already,
    // and setBusy ignores the second request.
    if (!m_link)
        return;
    setBusy(true);
    setDeviceControlsEnabled(QStringLiteral("disabled"));
    // A silent device costs ten read time-outs before it counts as none; meanwhile the window
    // says what it waits for.
    selectVDLButton->setText(kReadingText);
    selectVDLButton->setEnabled(false);
    m_link->readOptions();
}

// Takes an answer into the tab without sending anything. The volume arrives in device steps and is
// converted to the scale, any on/off value other than 0 counts as 1, and an unknown key is
// dropped.
void DeviceTab::onReadBack(const QString& key, double value) {
    if (key == volumeKey)
        setVolumeScale(scaleForVolume(value));
    else if (const OnOffOption* option = onOffOption(key))
        setOnOffValue(*option, value != 0 ? 1 : 0);
}

// Ends a read-back that got at least some answers. The tab is put into its connected state first,
// and only then are the options without an answer reported.
void DeviceTab::onReadBackDone(const QStringList& unanswered) {
    setBusy(false);
    setDeviceControlsEnabled(QStringLiteral("enabled"));
    selectVDLButton->setText(kConnectedText);
    selectVDLButton->setEnabled(false);
    // False when readDeviceSettings was called outside the connect flow; the chooser and the watch
    // are then left alone. In the flow, this is where a watch asked for earlier begins, as
    // serialDisconnectPollLoop does not start one while connecting.
    if (m_connecting) {
        m_connecting = false;
        if (deviceChooser)
            deviceChooser->close();
        if (m_watching)
            m_link->startWatch();
    }
    if (unanswered.isEmpty())
        return;
    QStringList names;
    for (const QString& key : unanswered) {
        // The volume has no row in the table, so a key without one is named by the group box's
        // title. With "loopVideo" and the volume unanswered, the warning lists "Loop Video,
        // Volume".
        const OnOffOption* option = onOffOption(key);
        names << (option ? QString::fromUtf8(option->text) : volumeLabelFrame->title());
    }
    m_prompts.warning(this, QStringLiteral("Settings Not Read"),
                      QStringLiteral("No answer from the device for: %1.\nThese keep their "
                                     "previous values.")
                          .arg(names.join(QStringLiteral(", "))));
}

// The read-back had disabled the connect button and changed its text, so the unconnected state
// must be restored here. The chooser stays open, with the message over it, for another choice.
void DeviceTab::onNotVidlet(const QString& port, bool heardNothing) {
    endConnectFlow();
    dropLink();
    showUnconnected();
    m_prompts.error(
        dialogParent(), kConnectionFailed,
        QStringLiteral("%1 is not a Vidlet:\n%2")
            .arg(port, heardNothing ? QStringLiteral("The device sent nothing when asked for "
                                                     "its settings.")
                                    : QStringLiteral("The device answered none of its "
                                                     "settings.")));
}

// ---- connecting ----

void DeviceTab::selectVDL() {
    // Ports with "n/a" for a hwid are left out, since on_ok needs the ids in that text to find the
    // port again.
    QList<PortRecord> ports;
    for (const PortRecord& port : m_ports.ports()) {
        if (port.hwid != QLatin1String("n/a"))
            ports.push_back(port);
    }
    if (ports.isEmpty()) {
        m_prompts.error(this, QStringLiteral("No Devices"),
                        QStringLiteral("No serial devices found."));
        return;
    }

    // A new chooser each time, listing the ports as they are now.
    if (deviceChooser)
        deviceChooser->close();
    auto* chooser = new QDialog(this);
    chooser->setObjectName(QStringLiteral("deviceChooser"));
    // Closing the dialog also deletes it; deviceChooser is a QPointer and turns null by itself
    // when that happens.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, and shown without waiting: selectVDL returns at once, and the link's answers
    // arrive while the chooser is still open.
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
    connect(ok, &QPushButton::clicked, this, [this, chooser] {
        deviceChooser = chooser;
        on_ok();
    });

    deviceChooser = chooser;
    chooser->show();
}

// Checks the selection before touching the link, so an OK without one leaves an existing link as
// it was.
void DeviceTab::on_ok() {
    if (m_connecting)
        return;  // the link answers the first OK
    QListWidget* list = deviceChooser
                            ? deviceChooser->findChild<QListWidget*>(QStringLiteral("deviceList"))
                            : nullptr;
    if (!list)
        return;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        m_prompts.warning(deviceChooser, QStringLiteral("No Selection"), kSelectDevice);
        return;
    }
    const QString chosen = selected.first()->data(kDeviceRole).toString();
    // Skips 4 characters and takes 17: "USB VID:PID=1234:ABCD SER=1" gives "VID:PID=1234:ABCD".
    // The serial number is left out, so two devices of one kind have the same vidPid.
    const QString vidPid = selected.first()->data(kHwidRole).toString().mid(4, 17);

    // A new link, replacing any earlier one.
    dropLink();
    m_link = new DeviceLink(this);
    m_link->setWriteLimitMs(m_writeLimitMs);
    // The signals are connected before open() is called, so that no answer can come too early to
    // be heard.
    wireLink(m_link);

    // The chosen port if it is still there with the same ids, so that of two devices of one
    // kind the one chosen is opened; otherwise the first port with the chosen one's ids (the
    // same device, plugged in again under another name).
    QString device;
    for (const PortRecord& port : m_ports.ports()) {
        if (port.device == chosen && port.hwid.contains(vidPid))
            device = chosen;
    }
    if (device.isEmpty())
        device = SerIO(&m_ports).get_port(vidPid).value_or(QString());
    // Empty when neither the chosen name nor the ids were found. onOpenFailed then also drops the
    // link just made, which was never opened.
    if (device.isEmpty()) {
        onOpenFailed(chosen, QStringLiteral("The device is no longer connected."));
        return;
    }

    // Set before the link is opened, because the handlers of its answers go by these members:
    // m_connecting also blocks a second OK, and m_device names the port in a later message.
    m_connecting = true;
    m_vidPid = vidPid;
    m_device = device;
    setBusy(true);
    m_link->open(device, m_readTimeout);
}

void DeviceTab::wireLink(DeviceLink* link) {
    connect(link, &DeviceLink::connected, this, &DeviceTab::onLinkConnected);
    connect(link, &DeviceLink::readBack, this, &DeviceTab::onReadBack);
    connect(link, &DeviceLink::readBackDone, this, &DeviceTab::onReadBackDone);
    connect(link, &DeviceLink::notVidlet, this, &DeviceTab::onNotVidlet);
    connect(link, &DeviceLink::openFailed, this, &DeviceTab::onOpenFailed);
    connect(link, &DeviceLink::failed, this, &DeviceTab::onLinkFailed);
    connect(link, &DeviceLink::serialError, this, &DeviceTab::onLinkSerialError);
    connect(link, &DeviceLink::disconnected, this, &DeviceTab::onDeviceLost);
}

// An open port does not prove a Vidlet is behind it, so m_connecting stays true until the
// read-back has shown whether the device answers.
void DeviceTab::onLinkConnected() {
    diag(QStringLiteral("Set device to ") + m_vidPid);
    readDeviceSettings();
}

// Leaves the button and the controls alone, as this attempt has not changed them: that happens in
// readDeviceSettings, after the port has opened. The chooser stays open for another try.
void DeviceTab::onOpenFailed(const QString& port, const QString& reason) {
    endConnectFlow();
    dropLink();
    diag(QStringLiteral("Could not open %1: %2").arg(port, reason));
    m_prompts.error(dialogParent(), kConnectionFailed,
                    QStringLiteral("Could not open %1:\n%2").arg(port, reason));
}

// Can come during the connect flow or long after it; dialogParent puts the message over the
// chooser in the first case and over the tab once the chooser is gone.
void DeviceTab::onLinkFailed(const QString& port, const QString& reason) {
    endConnectFlow();
    dropLink();
    showUnconnected();
    diag(QStringLiteral("Could not write to %1: %2").arg(port, reason));
    m_prompts.error(dialogParent(), kConnectionFailed,
                    QStringLiteral("Could not write to %1:\n%2").arg(port, reason));
}

void DeviceTab::onLinkSerialError() {
    // While connected, the watch finds out whether the device is gone. A device that fails
    // while it is being connected is lost to this attempt: the tab is unconnected at once, and
    // the chooser, whose list named it, goes.
    if (!m_connecting)
        return;
    endConnectFlow();
    dropLink();
    showUnconnected();
    if (deviceChooser)
        deviceChooser->close();
    diag(QStringLiteral("Lost the connection to ") + m_device);
    // The tab is the parent here, not dialogParent(): a dialog just closed is deleted later, so
    // deviceChooser may still point to it.
    m_prompts.error(this, kConnectionFailed,
                    QStringLiteral("Lost the connection to %1:\nThe device is no longer "
                                   "connected.")
                        .arg(m_device));
}

// Shows no message: the connect button, back in its first state, tells the user. The switches and
// the scale keep their last values, disabled.
void DeviceTab::onDeviceLost() {
    endConnectFlow();
    dropLink();
    showUnconnected();
}

void DeviceTab::endConnectFlow() {
    m_connecting = false;
    setBusy(false);
}

// Afterwards m_link is null, which is what the writers test before they warn. Calling it without a
// link does nothing, so the failure handlers need not check.
void DeviceTab::dropLink() {
    if (!m_link)
        return;
    m_link->close();
    // Its answer may be the one being delivered now.
    m_link->deleteLater();
    m_link = nullptr;
}

void DeviceTab::showUnconnected() {
    setDeviceControlsEnabled(QStringLiteral("disabled"));
    selectVDLButton->setText(kConnectText);
    selectVDLButton->setEnabled(true);
}

// Qt stacks override cursors, so each one set must be restored exactly once. The early return sees
// to that: on_ok and readDeviceSettings both ask for the busy cursor, one is set, and a single
// setBusy(false) removes it.
void DeviceTab::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

QWidget* DeviceTab::dialogParent() {
    return deviceChooser ? static_cast<QWidget*>(deviceChooser) : this;
}

// Any text other than "enabled" disables the controls.
void DeviceTab::setDeviceControlsEnabled(const QString& state) {
    const bool enabled = state == QLatin1String("enabled");
    QWidget* const controls[] = {
        volumeSlider,      loopVideoSwitch,       liveVideoSwitch,
        alphabetizeSwitch, showStaticSwitch,      showChannelNumberSwitch,
        showVolumeSwitch,  randomStartTimeSwitch, randomStartChannelSwitch,
    };
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

// m_watching is kept, so a link made later gets its watch at the end of its read-back.
void DeviceTab::serialDisconnectPollLoop() {
    m_watching = true;
    if (m_link && !m_connecting)
        m_link->startWatch();
}

// Unlike dropLink, this shows no unconnected state and keeps m_link set, so hasLink() stays true
// afterwards.
void DeviceTab::closeLink() {
    if (!m_link)
        return;
    diag(QStringLiteral("TV disconnected!"));
    endConnectFlow();
    // The link stays held, closed: nothing more reaches the device.
    m_link->close();
}
