// Hooks for a conversion job that record what the job reports: its progress values, its pauses
// (taken without sleeping) and its diagnostic lines, with its own process slot. Safe to read
// from the test thread while the job runs on another.
#pragma once

#include "convert/ConversionJob.h"
#include "profile/VideoOutputSettings.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <functional>

struct JobRecorder {
    ProcessSlot slot;
    // Runs on the job's thread after each value has been recorded.
    std::function<void(double)> onProgress;

    conversion::JobHooks hooks() {
        conversion::JobHooks h;
        h.slot = &slot;
        h.progress = [this](double v) {
            {
                QMutexLocker lock(&m_mutex);
                m_values << v;
            }
            if (onProgress)
                onProgress(v);
        };
        h.pause = [this](int ms) {
            QMutexLocker lock(&m_mutex);
            m_pauses << ms;
        };
        h.log = [this](const QString& line) {
            QMutexLocker lock(&m_mutex);
            m_log << line;
        };
        return h;
    }

    QList<double> values() const {
        QMutexLocker lock(&m_mutex);
        return m_values;
    }
    QList<int> pauses() const {
        QMutexLocker lock(&m_mutex);
        return m_pauses;
    }
    QStringList log() const {
        QMutexLocker lock(&m_mutex);
        return m_log;
    }

private:
    mutable QMutex m_mutex;
    QList<double> m_values;
    QList<int> m_pauses;
    QStringList m_log;
};

// A job's input for a profile of the given TV type and output format, with the record values
// of a single-file conversion of a clip of `seconds`.
inline conversion::JobInput jobInputFor(const QString& bin, int tvType, int format, int bitDepth,
                                        int audioEnable, double seconds, const QString& infile,
                                        const QString& outfile) {
    ProfileSnapshot profile;
    profile.TVTypeOption = tvType;
    profile.outputFormat = format;
    profile.videoBitDepth = bitDepth;
    profile.audioEnable = audioEnable;
    profile.videoWindowOption = ScalingMode::Contain;
    profile = calculatedVideoData(profile);
    CurrentVideoRecord record;
    record.durationSeconds = seconds;
    reloadVideoRecord(record, profile);
    record.totalTime = seconds;
    record.accumTime = 0.0;
    return conversion::JobInput::fromRecord(bin, profile, record, infile, outfile,
                                            record.inputVidFrameBytes, record.outputVidFrameBytes);
}
