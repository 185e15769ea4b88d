// The output profile: the six option codes the user (or a settings file) chooses, the output
// values that follow from them, and the record of the current video. Both are plain values: the
// window's shared ones are ConverterState's, and a worker is handed a copy and gives back a value
// that the GUI thread applies.
#pragma once

#include "common/Number.h"
#include "profile/DeviceTable.h"

#include <QString>
#include <QStringList>

// One entry of an option list: the label it shows, the code it stands for and its name on the
// command line, as the table's row holds them.
struct CodeLabel {
    const char* label;
    int code;
    const char* name;
};
// The three option lists, in display order: the table's rows (DeviceTable.h).
extern const CodeLabel TVTypes[3];
extern const CodeLabel formatTypes[3];
extern const CodeLabel ScalingTypes[3];
// The code of a label in a table, or 0 when the table has no such label.
int codeForLabel(const CodeLabel (&table)[3], const QString& label);
// The label of a scaling code; a code outside the table scales as "Fill/Stretch" does.
QString scalingLabel(int code);

// The output profile: the six option codes and the output values that follow from TV type and
// format. A plain value: one assignment copies it (for a worker, a job or an argument-list
// builder) and == compares it.
struct ProfileSnapshot {
    int outputFormat = 0;
    int videoBitDepth = 0;
    int normalizeAudio = 0;
    int audioEnable = 0;
    int TVTypeOption = 0;
    int videoWindowOption = 0;
    int outputWidth = kModels[0].width;
    int outputHeight = kModels[0].height;
    Number outputFrameRate = Number::real(30.0);
    Number outputAudioSampleRate = Number::integer(10000);
    Number outputBytesPerSecond = Number::integer(30000);
    static constexpr int rvfAudioSampleBitDepth = 10;
    static constexpr int rvfAudioSampleCountPerFrame = samplesPerFrameOf(OutputFormat::RVF);

    friend bool operator==(const ProfileSnapshot&, const ProfileSnapshot&) = default;
};

// The profile with its derived values set from TV type and format by the profile table.
// Values the table leaves unchanged are taken from `current`.
ProfileSnapshot calculatedVideoData(const ProfileSnapshot& current);

// The six option codes a new window starts with: Vidlet Plus, contain/letterbox, RVF audio on,
// 16-bit RVF pixels, AVI, normalisation on. The derived values are left as they are.
void setStartCodes(ProfileSnapshot& profile);

// The record of the video that is shown or being converted.
struct CurrentVideoRecord {
    QString inputFile = QStringLiteral("-");
    QString outputFile = QStringLiteral("-");
    QString durationString = QStringLiteral("--:--:--");
    double durationSeconds = 0.0;
    double outputSize = 0.0;
    double accumTime = 0.0;
    double totalTime = 0.0;
    double totalFrames = 0.0;
    double volumeAdjust = 0.0;
    qint64 inputVidFrameBytes = 0;
    qint64 outputVidFrameBytes = 0;
    qint64 audioFrameBytes = 0;

    friend bool operator==(const CurrentVideoRecord&, const CurrentVideoRecord&) = default;
};

// The record's derived values from the profile and the duration.
void reloadVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile);

// The record reset: its start values, then the derived values. Returns the two diagnostic lines
// ("Duration: " with the seconds, then the bytes per second) for the caller to print.
QStringList resetVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile);
