// FFMPEG_BIN pointed elsewhere (a stand-in, a path that is missing) for as long as a test needs
// it, and back at what it was however the test ends: a failed check returns from the test
// function, and the next test must not find the stand-in.
#pragma once

#include "common/Resources.h"

#include <QString>

class ScopedFfmpegBin {
public:
    explicit ScopedFfmpegBin(const QString& path) : m_saved(FFMPEG_BIN) { FFMPEG_BIN = path; }
    ~ScopedFfmpegBin() { FFMPEG_BIN = m_saved; }
    ScopedFfmpegBin(const ScopedFfmpegBin&) = delete;
    ScopedFfmpegBin& operator=(const ScopedFfmpegBin&) = delete;

    // What FFMPEG_BIN was before, the real FFmpeg as a rule.
    const QString& saved() const { return m_saved; }

private:
    QString m_saved;
};
