// The output profile: the six option codes the user (or a settings file) chooses, the output
// values that follow from them, and the record of the current video. Both are plain values of
// the GUI thread: a worker is handed a copy (snapshot(), a CurrentVideoRecord) and gives back a
// value that the GUI thread applies.
#pragma once

#include "common/Number.h"
#include "profile/DeviceTable.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

struct SettingsImport;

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

// An integer value that controls can follow. Observers run after every set (also one that
// keeps the value).
class ObservableInt {
public:
    using Observer = std::function<void(int)>;

    explicit ObservableInt(int v = 0) : m_value(v) {}
    ObservableInt(const ObservableInt&) = delete;
    ObservableInt& operator=(const ObservableInt&) = delete;

    int value() const { return m_value; }
    operator int() const { return value(); }
    void setValue(int v);
    ObservableInt& operator=(int v) {
        setValue(v);
        return *this;
    }

    // Returns an id for unobserve().
    int observe(Observer observer);
    void unobserve(int id);

private:
    int m_value;
    std::map<int, Observer> m_observers;
    int m_nextId = 1;
};

// The output values that follow from TV type and format, plus the option codes, as one plain
// copy: what a job or an argument-list builder reads.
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
};

// The derived values of a profile as calculateVideoData sets them from TV type and format.
// Values the table leaves unchanged are taken from `current`.
ProfileSnapshot calculatedVideoData(const ProfileSnapshot& current);

class VideoOutputSettingsClass {
public:
    VideoOutputSettingsClass() = default;
    VideoOutputSettingsClass(const VideoOutputSettingsClass&) = delete;
    VideoOutputSettingsClass& operator=(const VideoOutputSettingsClass&) = delete;

    ObservableInt outputFormat{0};
    ObservableInt videoBitDepth{0};
    ObservableInt normalizeAudio{0};
    ObservableInt audioEnable{0};
    ObservableInt TVTypeOption{0};
    ObservableInt videoWindowOption{0};

    static constexpr int rvfAudioSampleBitDepth = ProfileSnapshot::rvfAudioSampleBitDepth;
    static constexpr int rvfAudioSampleCountPerFrame = ProfileSnapshot::rvfAudioSampleCountPerFrame;

    // Derived values.
    int outputWidth() const;
    int outputHeight() const;
    Number outputFrameRate() const;
    Number outputAudioSampleRate() const;
    Number outputBytesPerSecond() const;
    void setOutputWidth(int v);
    void setOutputHeight(int v);
    void setOutputFrameRate(Number v);
    void setOutputAudioSampleRate(Number v);
    void setOutputBytesPerSecond(Number v);

    // Sets the derived values from TV type and format by the profile table.
    void calculateVideoData();

    // Codes and derived values as one copy, for a worker or an argument-list builder.
    ProfileSnapshot snapshot() const;

    // The settings file (SettingsFile.h): the file text of the current values, also printed as
    // a diagnostic line; and the import of an open file's whole content.
    QString dumpJSONSettingsStr() const;
    SettingsImport loadJSONSettings(QIODevice& file);

private:
    int m_outputWidth = kModels[0].width;
    int m_outputHeight = kModels[0].height;
    Number m_outputFrameRate = Number::real(30.0);
    Number m_outputAudioSampleRate = Number::integer(10000);
    Number m_outputBytesPerSecond = Number::integer(30000);
};

// The six option codes a new window starts with, set in this order: Vidlet Plus,
// contain/letterbox, RVF audio on, 16-bit RVF pixels, AVI, normalisation on. The derived
// values are left as they are.
void setStartCodes(VideoOutputSettingsClass& profile);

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
};

// reloadVideoSettings: the record's derived values from the profile and the duration.
void reloadVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile);

// initVideoData: reset values, then the derived values. Returns the two diagnostic lines
// ("Duration: " with the seconds, then the bytes per second) for the caller to print.
QStringList resetVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile);
