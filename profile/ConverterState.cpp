// The record's reset and recomputation from the profile.
#include "profile/ConverterState.h"

#include "common/Diagnostics.h"

void ConverterState::initVideoData() {
    for (const QString& line : resetVideoRecord(video, VideoOutputSettings.snapshot()))
        diag(line);
}

void ConverterState::reloadVideoSettings() {
    reloadVideoRecord(video, VideoOutputSettings.snapshot());
}
