// What the window's parts share: the output profile and the current-video record. The GUI
// thread alone reads and writes them; a worker gets a copy and hands back a value.
#pragma once

#include "profile/VideoOutputSettings.h"

struct ConverterState {
    VideoOutputSettingsClass VideoOutputSettings;
    CurrentVideoRecord video;

    // The record reset: its start values, then the derived values from the profile.
    void initVideoData();
    // The record's derived values from the profile and the duration.
    void reloadVideoSettings();
    // The profile's derived values from TV type and format.
    void calculateVideoData() { VideoOutputSettings.calculateVideoData(); }
};
