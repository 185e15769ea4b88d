// The "TV Settings" tab as a part of the window: the connect button and the device chooser, the
// eight option switches and the volume scale with the values they show, the command sender and
// the option writers, the read-back of a connecting device's options and the reaction to a lost
// device. The link does its serial work on a thread of its own (DeviceLink); this part runs on
// the GUI thread and never waits on the port.
//
// A widget that builds and owns its subtree, the tooltips of its controls included; from outside
// the widgets are found by object name in the tab.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <span>

class AppearanceReader;
class DeviceLink;
class PortEnumerator;
class Prompts;
class QDialog;
class QFrame;
class QGroupBox;
class QPushButton;
class SwitchButton;
class VolumeScale;

class DeviceTab : public QWidget {
    Q_OBJECT

public:
    // Builds the tab. `prompts` and `ports` must outlive it; `appearance` colours the tooltips
    // (null: light).
    DeviceTab(Prompts& prompts, PortEnumerator& ports, AppearanceReader* appearance = nullptr,
              QWidget* parent = nullptr);
    ~DeviceTab() override;
    DeviceTab(const DeviceTab&) = delete;
    DeviceTab& operator=(const DeviceTab&) = delete;

    // "Connect to Vidlet": lists the ports and opens a new chooser.
    void selectVDL();
    // The chooser's "OK": starts the connect flow for the selected port. The flow goes on when
    // the link answers; while it runs the cursor is busy and a second OK does nothing.
    void on_ok();
    // Sends one command, or warns when there is no link.
    void serialWrite(const QString& command);
    // Each sends its switch's value (run after the toggle); without a link the switch flips back
    // and a warning shows.
    void writeLoopVideoSetting();
    void writeLiveVideoSetting();
    void writeAlphabetizePlaybackSetting();
    void writeShowStaticSetting();
    void writeShowChannelNumberSetting();
    void writeShowVolumeSetting();
    void writeRandomStartTimeSetting();
    void writeRandomStartChannelSetting();
    // Snaps the scale to a device step and sends it (run on release of the left button).
    void writeVolumeSetting();
    // Asks the device for its options; the switches and the scale take the answers. The cursor
    // stays busy, the connect button says that the device is being read and the controls stay
    // disabled until the read-back ends. Options the device did not answer keep their values and
    // are named in a warning; a device that answers none is no Vidlet and is let go.
    void readDeviceSettings();
    // "enabled" or "disabled", for the scale and the eight switches; the connect button stays.
    void setDeviceControlsEnabled(const QString& state);
    // Starts the disconnect watch, for the link there is and every later one. The watch runs on
    // the link's thread; a lost device returns the tab to its unconnected state.
    void serialDisconnectPollLoop();

    // The quit handler's part: prints "TV disconnected!" and closes the link when there is one.
    // A pending read-back or write ends at once.
    void closeLink();

    // The value an option switch stands for (0 or 1), by its device key ("loopVideo",
    // "static"...); -1 for an unknown key.
    int optionValue(const QString& key) const;
    // Where the volume scale stands, 0 to 100.
    double volumeScaleValue() const { return volumeSliderVar; }
    // Moves the volume scale (clamped to 0..100); nothing is sent.
    void setVolumeScale(double value);

    bool hasLink() const { return m_link != nullptr; }
    bool isConnecting() const { return m_connecting; }

    // The read time-out of the next link, in seconds (0.5: the device's), and how long one of
    // its writes may wait for the device.
    void setReadTimeout(double seconds) { m_readTimeout = seconds; }
    void setWriteLimitMs(int ms) { m_writeLimitMs = ms; }

private:
    void buildDeviceTab(AppearanceReader* appearance);
    void writeOnOffSetting(int& value, const QString& key);
    // The switch and the value of an on/off option key; null for volume and unknown keys.
    // The eight on/off options in the order of their rows.
    struct OnOffOption;
    static std::span<const OnOffOption> onOffOptions();
    static const OnOffOption* onOffOption(const QString& key);
    void setOnOffValue(const OnOffOption& option, int value);

    // The link's answers.
    void wireLink(DeviceLink* link);
    void onLinkConnected();
    void onReadBack(const QString& key, double value);
    void onReadBackDone(const QStringList& unanswered);
    void onNotVidlet(const QString& port, bool heardNothing);
    void onOpenFailed(const QString& port, const QString& reason);
    void onLinkFailed(const QString& port, const QString& reason);
    void onLinkSerialError();
    void onDeviceLost();

    // Closes the link and lets it go.
    void dropLink();
    void showUnconnected();
    void endConnectFlow();
    void setBusy(bool busy);
    // The chooser while it is open, else the tab: where the connection's messages show.
    QWidget* dialogParent();

    Prompts& m_prompts;
    PortEnumerator& m_ports;

    // The eight device option values (0 off, 1 on) and the volume scale's position; each switch
    // shows its value and a toggle sets the value before its writer runs.
    int loopVideoSetting = 0;
    int liveVideoSetting = 0;
    int alphabetizePlaybackSetting = 0;
    int showStaticSetting = 0;
    int showChannelNumberSetting = 0;
    int showVolumeSetting = 0;
    int randomStartTimeSetting = 0;
    int randomStartChannelSetting = 0;
    double volumeSliderVar = 0.0;

    QPushButton* selectVDLButton = nullptr;
    QFrame* settingOptionsFrame = nullptr;
    SwitchButton* loopVideoSwitch = nullptr;
    SwitchButton* liveVideoSwitch = nullptr;
    SwitchButton* alphabetizeSwitch = nullptr;
    SwitchButton* showStaticSwitch = nullptr;
    SwitchButton* showChannelNumberSwitch = nullptr;
    SwitchButton* showVolumeSwitch = nullptr;
    SwitchButton* randomStartTimeSwitch = nullptr;
    SwitchButton* randomStartChannelSwitch = nullptr;
    QGroupBox* volumeLabelFrame = nullptr;
    VolumeScale* volumeSlider = nullptr;
    QPointer<QDialog> deviceChooser;

    // The link: none while no device is connected; set at OK, dropped when it fails or the
    // watch finds the device gone.
    DeviceLink* m_link = nullptr;
    QString m_vidPid;  // the VID:PID part of the chosen port, for "Set device to"
    QString m_device;  // the port opened
    bool m_connecting = false;
    bool m_busy = false;
    bool m_watching = false;
    double m_readTimeout = 0.5;
    int m_writeLimitMs;
};
