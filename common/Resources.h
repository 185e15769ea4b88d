// The resource folder and the FFmpeg executable that ships in it.
//
// An installed build keeps its resource files in <prefix>/share/vidlet-converter next to
// <prefix>/bin, the folder of the executable; when that folder exists it is the resource
// folder. Otherwise (a build tree, a developer run) the resource folder is the current
// working directory, made absolute, so the run script starts the window from there.
#pragma once

#include <QString>

#include <optional>

// The folder resource files are looked up in.
QString resourceFolder();

// The resource folder joined with the given file name. Does not test whether it exists.
QString resource_path(const QString& relative_path);

// The FFmpeg executable's file name in the resource folder: "ffmpeg" on macOS,
// "ffmpeg.exe" everywhere else, Linux included.
QString ffmpegExecutableName();

// The path of the FFmpeg executable, fixed once at start-up by fixFfmpegBin() before any
// window exists, and never changed afterwards.
extern QString FFMPEG_BIN;
void fixFfmpegBin();

// Why FFmpeg at `bin` cannot be started, as the window tells its user: "<path> is missing",
// "<path> is a folder" or "<path> is not executable". Nothing when it looks startable (whether
// it really starts only a run shows).
std::optional<QString> ffmpegStartProblem(const QString& bin);

// Tells resourceFolder() where an installed build's executable lives. main() passes the
// application's own folder; without it only the working directory is used.
void setApplicationFolder(const QString& folder);
