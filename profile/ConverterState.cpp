// The one writer of the profile and the record: the rules applied once per event.
#include "profile/ConverterState.h"

#include "common/Diagnostics.h"

ConverterState::ConverterState(QObject* parent) : QObject(parent) {
    // The record's derived values follow the profile from the start; nothing is printed.
    reloadVideoRecord(m_record, m_profile);
}

void ConverterState::applyProfile(ProfileSnapshot next, bool outputChoice) {
    // The MP4 players do not exist for Vidlet Builder.
    if (next.TVTypeOption == TVType::Builder && next.outputFormat == OutputFormat::MP4) {
        next.outputFormat = OutputFormat::AVI;
        Q_EMIT builderMp4Refused();
    }
    m_profile = calculatedVideoData(next);
    reloadVideoRecord(m_record, m_profile);
    Q_EMIT profileChanged(m_profile);
    Q_EMIT recordChanged(m_record);
    if (outputChoice)
        Q_EMIT outputChosen(m_profile, m_record);
}

void ConverterState::applyRecord(const CurrentVideoRecord& next) {
    m_record = next;
    Q_EMIT recordChanged(m_record);
}

void ConverterState::onWindowStarted() {
    ProfileSnapshot next = m_profile;
    setStartCodes(next);
    applyProfile(next, false);
}

void ConverterState::onModelChosen(int code) {
    ProfileSnapshot next = m_profile;
    next.TVTypeOption = code;
    applyProfile(next, true);
}

void ConverterState::onFormatChosen(int code) {
    ProfileSnapshot next = m_profile;
    next.outputFormat = code;
    applyProfile(next, true);
}

void ConverterState::onScalingChosen(int code) {
    ProfileSnapshot next = m_profile;
    next.videoWindowOption = code;
    applyProfile(next, true);
}

void ConverterState::onNormalizeChosen(bool on) {
    // Nothing derived follows from it, and the video info and the preview stay as they are.
    m_profile.normalizeAudio = on ? 1 : 0;
    Q_EMIT profileChanged(m_profile);
}

void ConverterState::onSettingsImported(const ProfileSnapshot& imported) {
    applyProfile(imported, true);
}

void ConverterState::onVideoCleared() {
    CurrentVideoRecord next;
    for (const QString& line : resetVideoRecord(next, m_profile))
        diag(line);
    applyRecord(next);
}

void ConverterState::onVideoLoaded(const QString& file, const std::optional<VideoLength>& length) {
    CurrentVideoRecord next = m_record;
    next.inputFile = file;
    next.volumeAdjust = 0.0;
    if (length) {
        next.durationString = length->text;
        next.durationSeconds = length->seconds;
    }
    reloadVideoRecord(next, m_profile);
    applyRecord(next);
}

void ConverterState::onConversionRecord(const CurrentVideoRecord& record) {
    applyRecord(record);
}

void ConverterState::onGainMeasured(double gainDb) {
    CurrentVideoRecord next = m_record;
    next.volumeAdjust = gainDb;
    applyRecord(next);
}
