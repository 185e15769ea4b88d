// The hover tooltips of both tabs, attached once after both tabs exist. Each belongs to its
// control (its QObject parent) and carries its own name.
#include "app/Tooltip.h"
#include "app/VidletConverter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

void VidletConverter::attachToolTips() {
    // The device tab's controls are its own; they are found by name in its frame.
    const auto device = [this](const char* name) {
        return notebookFrame2->findChild<QWidget*>(QLatin1String(name));
    };
    struct Tip {
        QWidget* control;
        const char* name;
        const char* text;
    };
    const Tip tips[] = {
        {openFileButton, "openFileButtonTip", "Open a video file or GIF"},
        {TVCombo, "TVComboTip", "Select Vidlet type"},
        {ScalingCombo, "scalingComboTip", "Select scale and crop options"},
        {FormatCombo, "formatComboTip", "Select output format"},
        {audioCheckBox, "normalizeAudioTip", "Normalize per-video audio levels"},
        {importSettingsButton, "importSettingsTip", "Load previously saved configuration"},
        {exportSettingsButton, "exportSettingsTip", "Export current configuration"},
        {openHelpButton, "helpButtonTip", "View manual"},
        {cancelButton, "cancelButtonTip", "Stop current video conversion"},
        {convertFileButton, "convertFileButtonTip", "Start video conversion"},
        {device("selectVDLButton"), "selectVDLButtonTip", "Connect to Vidlet device port"},
        {openDirectoryButton, "openDirectoryButtonTip", "Open directory for video conversion(s)"},
        {device("loopVideoSwitch"), "loopVideoSwitchTip", "Repeatedly loop current video"},
        {device("liveVideoSwitch"), "liveVideoSwitchTip", "Imitate random tune-in time to video"},
        {device("alphabetizeSwitch"), "alphabetizeSwitchTip", "Play videos in alphabetical order"},
        {device("showStaticSwitch"), "staticEffectSwitchTip",
         "Imitate static effects on channel change"},
        {device("showChannelNumberSwitch"), "showChannelNumberTip",
         "Show channel number briefly on channel change"},
        {device("showVolumeSwitch"), "showVolumeTip", "Show volume slider on volume change"},
        {device("randomStartTimeSwitch"), "randomStartTimeTip",
         "Randomize video playback time on startup"},
        {device("randomStartChannelSwitch"), "randomStartChannelTip",
         "Randomize first video on startup"},
        {device("volumeSlider"), "volumeSliderTip", "Set audio playback volume"},
    };
    for (const Tip& tip : tips) {
        if (!tip.control)
            continue;
        auto* t = new CreateToolTip(tip.control, QString::fromUtf8(tip.text), &appearance());
        t->setObjectName(QString::fromLatin1(tip.name));
    }
}
