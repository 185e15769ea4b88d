/*
 * Holds the option tables and turns the option codes into output sizes, rates and the current
 * video's figures. Setting a code stores it and runs its observers; calculateVideoData then
 * derives sizes and rates, and reloadVideoRecord computes the record from a snapshot of them, so a
 * change of TV type or format needs these steps in that order. The arithmetic is in free functions
 * on plain snapshots, and the class copies values in and out.
 */
#include "profile/VideoOutputSettings.h"

const CodeLabel TVTypes[3] = {{"Vidlet Plus", TVType::Plus},
                              {"Vidlet Nano", TVType::Nano},
                              {"Vidlet Builder", TVType::Builder}};
const CodeLabel formatTypes[3] = {
    {".AVI", OutputFormat::AVI}, {".RVF", OutputFormat::RVF}, {".MP4", OutputFormat::MP4}};
const CodeLabel ScalingTypes[3] = {{"Contain/Letterbox", ScalingMode::Contain},
                                   {"Cover/Zoom", ScalingMode::Cover},
                                   {"Fill/Stretch", ScalingMode::Fill}};

// The whole label must match, case included: ".avi" gives 0, which is no code in the three tables.
int codeForLabel(const CodeLabel (&table)[3], const QString& label) {
    for (const CodeLabel& entry : table) {
        if (label == QLatin1String(entry.label))
            return entry.code;
    }
    return 0;
}

QString scalingLabel(int code) {
    for (const CodeLabel& entry : ScalingTypes) {
        if (entry.code == code)
            return QLatin1String(entry.label);
    }
    return QStringLiteral("Fill/Stretch");
}

void ObservableInt::setValue(int v) {
    // Stored before the observers run, so that one reading value() sees the new number.
    m_value = v;
    // A copy: an observer may add or remove observers.
    const std::map<int, Observer> observers = m_observers;
    // They run in order of id, that is of registration. One removed during the loop still runs
    // this time, and one added waits for the next set.
    for (auto& [id, observer] : observers)
        observer(v);
}

int ObservableInt::observe(Observer observer) {
    // Ids count up from 1 and are not given out again after unobserve.
    const int id = m_nextId++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void ObservableInt::unobserve(int id) {
    m_observers.erase(id);
}

ProfileSnapshot calculatedVideoData(const ProfileSnapshot& current) {
    ProfileSnapshot p = current;
    int width = 0;
    int height = 0;
    switch (p.TVTypeOption) {
        case TVType::Plus:
            width = 210;
            height = 135;
            break;
        case TVType::Nano:
            width = 64;
            height = 64;
            break;
        case TVType::Builder:
            width = 96;
            height = 64;
            break;
        default:
            return p;  // a TV type outside the table changes nothing
    }
    // The size depends on the TV type alone, the rates below on type and format.
    p.outputWidth = width;
    p.outputHeight = height;

    if (p.outputFormat == OutputFormat::AVI) {
        p.outputFrameRate = Number::real(24.0);
        p.outputAudioSampleRate = Number::integer(10000);
        p.outputBytesPerSecond = Number::integer(p.TVTypeOption == TVType::Plus ? 187500 : 37500);
    } else if (p.outputFormat == OutputFormat::RVF) {
        const double frameRate = 30.0;
        const double audioRate = frameRate * ProfileSnapshot::rvfAudioSampleCountPerFrame;
        p.outputFrameRate = Number::real(frameRate);
        p.outputAudioSampleRate = Number::real(audioRate);
        // For Vidlet Plus: 30 * 210 * 135 * 2 = 1701000 for the pixels and 30720 * 2 = 61440 for
        // the audio, 1762440 together. videoBitDepth plays no part.
        p.outputBytesPerSecond = Number::real(frameRate * width * height * 2 + audioRate * 2);
    } else if (p.TVTypeOption != TVType::Builder) {
        // MP4, and every other format code, for Vidlet Plus and Vidlet Nano.
        p.outputFrameRate = Number::real(24.0);
        p.outputAudioSampleRate = Number::integer(10000);
        p.outputBytesPerSecond = Number::real(p.TVTypeOption == TVType::Plus ? 16384.0 : 12288.0);
    }
    // Vidlet Builder with a format other than AVI and RVF keeps its rates.
    return p;
}

int VideoOutputSettingsClass::outputWidth() const {
    return m_outputWidth;
}
int VideoOutputSettingsClass::outputHeight() const {
    return m_outputHeight;
}
Number VideoOutputSettingsClass::outputFrameRate() const {
    return m_outputFrameRate;
}
Number VideoOutputSettingsClass::outputAudioSampleRate() const {
    return m_outputAudioSampleRate;
}
Number VideoOutputSettingsClass::outputBytesPerSecond() const {
    return m_outputBytesPerSecond;
}
void VideoOutputSettingsClass::setOutputWidth(int v) {
    m_outputWidth = v;
}
void VideoOutputSettingsClass::setOutputHeight(int v) {
    m_outputHeight = v;
}
void VideoOutputSettingsClass::setOutputFrameRate(Number v) {
    m_outputFrameRate = v;
}
void VideoOutputSettingsClass::setOutputAudioSampleRate(Number v) {
    m_outputAudioSampleRate = v;
}
void VideoOutputSettingsClass::setOutputBytesPerSecond(Number v) {
    m_outputBytesPerSecond = v;
}

void setStartCodes(VideoOutputSettingsClass& profile) {
    // Each assignment runs that option's observers at once, so an observer of the TV type still
    // finds the old values in the codes set below.
    profile.TVTypeOption = TVType::Plus;
    profile.videoWindowOption = ScalingMode::Contain;
    profile.audioEnable = 1;
    profile.videoBitDepth = 16;
    profile.outputFormat = OutputFormat::AVI;
    profile.normalizeAudio = 1;
}

ProfileSnapshot VideoOutputSettingsClass::snapshot() const {
    ProfileSnapshot p;
    p.outputFormat = outputFormat;
    p.videoBitDepth = videoBitDepth;
    p.normalizeAudio = normalizeAudio;
    p.audioEnable = audioEnable;
    p.TVTypeOption = TVTypeOption;
    p.videoWindowOption = videoWindowOption;
    p.outputWidth = m_outputWidth;
    p.outputHeight = m_outputHeight;
    p.outputFrameRate = m_outputFrameRate;
    p.outputAudioSampleRate = m_outputAudioSampleRate;
    p.outputBytesPerSecond = m_outputBytesPerSecond;
    return p;
}

void VideoOutputSettingsClass::calculateVideoData() {
    ProfileSnapshot current;
    // Only what calculatedVideoData reads or passes through is filled in; the other codes stay 0
    // and are not copied back. A rule that depends on another code needs it added here.
    current.outputFormat = outputFormat;
    current.TVTypeOption = TVTypeOption;
    current.outputWidth = m_outputWidth;
    current.outputHeight = m_outputHeight;
    current.outputFrameRate = m_outputFrameRate;
    current.outputAudioSampleRate = m_outputAudioSampleRate;
    current.outputBytesPerSecond = m_outputBytesPerSecond;
    const ProfileSnapshot next = calculatedVideoData(current);
    // With a TV type outside the table these write back the values just read. No observers run for
    // derived values.
    m_outputWidth = next.outputWidth;
    m_outputHeight = next.outputHeight;
    m_outputFrameRate = next.outputFrameRate;
    m_outputAudioSampleRate = next.outputAudioSampleRate;
    m_outputBytesPerSecond = next.outputBytesPerSecond;
}

void reloadVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile) {
    // Widened before multiplying: an imported size of 50000 by 50000 is 2500000000 pixels, too
    // many for an int.
    const qint64 pixels = qint64(profile.outputWidth) * profile.outputHeight;
    record.inputVidFrameBytes = pixels * 2;
    // 210 by 135 is 28350 pixels: 28350 bytes at depth 8, 56700 at any other depth.
    record.outputVidFrameBytes = profile.videoBitDepth == 8 ? pixels : pixels * 2;
    record.audioFrameBytes = qint64(ProfileSnapshot::rvfAudioSampleCountPerFrame) * 2;
    // Ten seconds at 24 frames and 187500 bytes per second give 240 frames and 1875000 bytes. Both
    // stay doubles, so fractions are kept.
    record.totalFrames = record.durationSeconds * profile.outputFrameRate.value;
    record.outputSize = record.durationSeconds * profile.outputBytesPerSecond.value;
}

QStringList resetVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile) {
    // This clears the duration too, so the reload gives 0 frames and size 0, and the first line
    // reads "Duration: 0.0". A duration set later needs another reloadVideoRecord.
    record = CurrentVideoRecord{};
    reloadVideoRecord(record, profile);
    return {QStringLiteral("Duration: ") + realToText(record.durationSeconds),
            profile.outputBytesPerSecond.toText()};
}
