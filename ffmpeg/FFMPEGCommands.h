// FFmpeg argument lists. Each list is handed to the child process as separate arguments, the
// executable first, and never joined into a command line for a shell. Every builder is a pure
// function of its arguments.
#pragma once

#include "common/Number.h"

#include <QString>
#include <QStringList>

namespace FFMPEGCommands {

// "%d": a whole number, any fraction dropped (24.0 -> "24", 29.97 -> "29").
QString formatWhole(Number n);
// One decimal place, correctly rounded, with a point whatever the locale (5.66 -> "5.7",
// -1.53 -> "-1.5", 14.25 -> "14.2").
QString formatGain(double gainDb);

// A time in seconds as FFmpeg reads it for -ss and -t: up to three decimals, trailing zeros
// dropped ("62.5", "90", "0.033").
QString timeText(double seconds);

// The part of the input a conversion reads: from `start` seconds on (0: its beginning),
// `length` seconds long (not above 0: to its end). The default is the whole input, and then the
// lists are the window's.
struct InputRange {
    double start = 0.0;
    double length = 0.0;
};

// The scale filter for the scaling mode (ScalingMode): cover/zoom, contain/letterbox, anything
// else fill/stretch.
QString scaleFilter(int videoWindowOption, int width, int height);

// The four conversion lists below begin with the executable, "-i" and the input. A range puts
// "-ss" and its start before "-i" (FFmpeg seeks in the input, then decodes exactly from there)
// and "-t" and its length after the input.

// The AVI list (23 elements): MJPEG video with unsigned 8-bit PCM audio.
QStringList getAVIConvertCommand(const QString& bin, const QString& scaleCommand,
                                 const QString& bitRate, const QString& infile,
                                 const QString& outfile, Number outputFrameRate,
                                 Number outputSampleRate, double volumeAdjust,
                                 const InputRange& range = {});

// The MP4 list (55 elements): fragmented MP4 with H.264 baseline video and FLAC audio. FLAC in
// MP4 needs "-strict experimental" with the FFmpeg 5.x this program ships; without it FFmpeg
// refuses and leaves an empty file behind.
QStringList getMP4ConvertCommand(const QString& bin, const QString& scaleCommand,
                                 const QString& bitRate, const QString& infile,
                                 const QString& outfile, Number outputFrameRate,
                                 Number outputSampleRate, double volumeAdjust,
                                 const InputRange& range = {});

// The preview-frame list (14 elements): seeks to previewTime and writes rgb24 frames to
// standard output.
QStringList getPreviewFrameCommand(const QString& bin, const QString& previewTime,
                                   const QString& scaleCommand, const QString& infile);

// The RVF video list (18 elements): raw bgr565be frames on standard output.
QStringList rvfVideoCommand(const QString& bin, const QString& infile, Number frameRate,
                            const QString& scaleCommand, const InputRange& range = {});

// The RVF audio list (12 elements): signed 16-bit little-endian mono samples on standard output.
QStringList rvfAudioCommand(const QString& bin, const QString& infile, Number audioSampleRate,
                            const InputRange& range = {});

// The resampling prefix the peak measurement puts before "volumedetect" when it measures the
// audio as the conversion will deliver it.
QString volumeDetectResamplePrefix();

// The volume-detect list (11 elements). The output is "/dev/null" on every system.
QStringList volumeDetectCommand(const QString& bin, const QString& infile, bool afterResample);

// The probe list (3 elements): FFmpeg describes the input and stops.
QStringList probeCommand(const QString& bin, const QString& infile);

// The null-decode list (6 elements): FFmpeg decodes everything and discards it.
QStringList nullDecodeCommand(const QString& bin, const QString& infile);

// The frame-times list (12 elements): the first video stream decoded from startTime to its end,
// each frame's time printed by the showinfo filter (relative to startTime) on standard error.
QStringList frameTimesCommand(const QString& bin, const QString& startTime, const QString& infile);

}  // namespace FFMPEGCommands
