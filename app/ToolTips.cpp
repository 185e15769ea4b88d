// The hover tooltips of both tabs, attached once after both tabs exist. Each belongs to its
// control (its QObject parent) and carries its own name.
#include "app/ToolTips.h"

#include "app/Tooltip.h"

#include <QWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

// Must run after both tab frames are in the notebook: they are created without a parent, so until
// then a search from the window cannot reach their controls. A second call would put a second tip
// on every control found. The appearance reader is kept by pointer and read whenever a tip opens,
// so it must stay valid that long; null gives the light colours.
void ToolTips::attachToolTips(QWidget* window, AppearanceReader* appearance) {
    // Searches all descendants, not just direct children, for an exact match of the object name.
    // Renaming a control elsewhere therefore drops its tip without any message.
    const auto control = [window](const char* name) {
        return window->findChild<QWidget*>(QLatin1String(name));
    };
    struct Tip {
        QWidget* control;
        const char* name;
        const char* text;
    };
    // All lookups happen while this array is built. The tip's name is not always the control's
    // name plus "Tip": showStaticSwitch gets staticEffectSwitchTip, so it is listed rather than
    // derived.
    const Tip tips[] = {
        {control("openFileButton"), "openFileButtonTip", "Open a video file or GIF"},
        {control("TVCombo"), "TVComboTip", "Select Vidlet type"},
        {control("ScalingCombo"), "scalingComboTip", "Select scale and crop options"},
        {control("FormatCombo"), "formatComboTip", "Select output format"},
        {control("audioCheckBox"), "normalizeAudioTip", "Normalize per-video audio levels"},
        {control("importSettingsButton"), "importSettingsTip",
         "Load previously saved configuration"},
        {control("exportSettingsButton"), "exportSettingsTip", "Export current configuration"},
        {control("openHelpButton"), "helpButtonTip", "View manual"},
        {control("cancelButton"), "cancelButtonTip", "Stop current video conversion"},
        {control("convertFileButton"), "convertFileButtonTip", "Start video conversion"},
        {control("selectVDLButton"), "selectVDLButtonTip", "Connect to Vidlet device port"},
        {control("openDirectoryButton"), "openDirectoryButtonTip",
         "Open directory for video conversion(s)"},
        {control("loopVideoSwitch"), "loopVideoSwitchTip", "Repeatedly loop current video"},
        {control("liveVideoSwitch"), "liveVideoSwitchTip", "Imitate random tune-in time to video"},
        {control("alphabetizeSwitch"), "alphabetizeSwitchTip", "Play videos in alphabetical order"},
        {control("showStaticSwitch"), "staticEffectSwitchTip",
         "Imitate static effects on channel change"},
        {control("showChannelNumberSwitch"), "showChannelNumberTip",
         "Show channel number briefly on channel change"},
        {control("showVolumeSwitch"), "showVolumeTip", "Show volume slider on volume change"},
        {control("randomStartTimeSwitch"), "randomStartTimeTip",
         "Randomize video playback time on startup"},
        {control("randomStartChannelSwitch"), "randomStartChannelTip",
         "Randomize first video on startup"},
        {control("volumeSlider"), "volumeSliderTip", "Set audio playback volume"},
    };
    for (const Tip& tip : tips) {
        // The tip's constructor uses the control at once to install its event filter, so a null
        // must not get through.
        if (!tip.control)
            continue;
        // The pointer needs no delete here: the tip is destroyed along with its control.
        auto* t = new CreateToolTip(tip.control, QString::fromUtf8(tip.text), appearance);
        t->setObjectName(QString::fromLatin1(tip.name));
    }
}
