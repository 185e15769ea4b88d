// Clips for the benchmarks: a test picture with a sine tone, H.264 + AAC, made by FFmpeg from
// lavfi sources and kept when they already exist.
#pragma once

#include <QString>

// Makes `path` unless it exists: `seconds` long, width x height at 30 frames per second, a tone
// of `toneHz`. Written under a temporary name first, so a cut-off run leaves no half clip.
bool makeBenchClip(const QString& ffmpeg, const QString& path, int seconds, int width, int height,
                   int toneHz = 440);
