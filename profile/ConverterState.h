// What the window's parts share: the output profile and the current-video record, and their one
// writer. Each function says what happened (the user chose a model, a settings file was read, a
// load showed a video, a conversion measured a gain); it applies the rules once (Vidlet Builder
// takes no MP4, the derived values follow the codes) and the signals say what changed, once per
// event. The GUI thread alone calls it; a worker is handed a copy and gives back a value.
#pragma once

#include "profile/VideoOutputSettings.h"

#include <QObject>
#include <QString>

#include <optional>

// A video's length as a probe found it.
struct VideoLength {
    QString text;  // "00:01:02.50"
    double seconds = 0.0;
};

class ConverterState : public QObject {
    Q_OBJECT

public:
    explicit ConverterState(QObject* parent = nullptr);

    const ProfileSnapshot& profile() const { return m_profile; }
    const CurrentVideoRecord& record() const { return m_record; }

    // ---- the profile ----
    // A new window: the start option codes (setStartCodes) with their derived values.
    void onWindowStarted();
    // The user chose an entry of a list (its code) or ticked or cleared "Normalize". A choice
    // that would pair Vidlet Builder with MP4 leaves the format at AVI (builderMp4Refused()).
    // The same entry chosen again counts as a choice: what shows the output is refreshed.
    void onModelChosen(int code);
    void onFormatChosen(int code);
    void onScalingChosen(int code);
    void onNormalizeChosen(bool on);
    // A settings file was read onto a copy of profile(): its values are taken, with the rule
    // above, and the derived values follow the codes.
    void onSettingsImported(const ProfileSnapshot& imported);

    // ---- the record ----
    // No video is shown: the window starts, a directory is chosen, a load is refused. The
    // record's start values and derived values; prints the duration and the bytes per second.
    void onVideoCleared();
    // A load showed a video: its file and, when the probe found one, its length (else the
    // length stays). The gain of the last video's conversion is not this one's.
    void onVideoLoaded(const QString& file, const std::optional<VideoLength>& length);
    // A conversion wrote the record of the video it converts or shows, derived values included.
    void onConversionRecord(const CurrentVideoRecord& record);
    // A conversion measured the normalisation gain of the video in the record.
    void onGainMeasured(double gainDb);

Q_SIGNALS:
    // The profile after an event that wrote it, derived values included.
    void profileChanged(const ProfileSnapshot& profile);
    // The record after an event that wrote it, derived values included.
    void recordChanged(const CurrentVideoRecord& record);
    // A model, format or scaling was chosen or a settings file imported: what shows the output
    // (the video info, the preview) follows. After profileChanged and recordChanged.
    void outputChosen(const ProfileSnapshot& profile, const CurrentVideoRecord& record);
    // Vidlet Builder with MP4 was asked for (by a list or a settings file): the format is AVI.
    // Before profileChanged.
    void builderMp4Refused();

private:
    // The rule, the derived values of the profile and the record, then the signals.
    void applyProfile(ProfileSnapshot next, bool outputChoice);
    void applyRecord(const CurrentVideoRecord& next);

    ProfileSnapshot m_profile;
    CurrentVideoRecord m_record;
};
