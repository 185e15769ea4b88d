// Where vidlet-convert finds FFmpeg. Unlike the window, which may be started from its resource
// folder, a command-line tool is run from anywhere, so the current directory is never searched:
// a file that happens to lie there is never executed.
//
//  1. The installed resource folder, <prefix>/share/vidlet-converter beside <prefix>/bin (the
//     executable's folder), with the window's file name ("ffmpeg.exe"; "ffmpeg" on macOS).
//  2. The build tree's resource folder, found relative to the executable's folder.
//  3. "ffmpeg" in a folder of PATH; only absolute folders count (an empty or relative entry
//     would mean the current directory).
#pragma once

#include <QString>

// The executable's path, or an empty text when none was found. `buildResources` is the build
// tree's resource folder relative to the executable's folder; `pathVariable` the value of PATH.
QString findToolFfmpeg(const QString& applicationFolder, const QString& buildResources,
                       const QString& pathVariable);

// The same for this build of the tool: its compiled-in build-tree folder and the process's PATH.
QString findToolFfmpeg(const QString& applicationFolder);

// The places findToolFfmpeg looks, for the message when it finds nothing.
QString toolFfmpegPlaces(const QString& applicationFolder);

// The commands' start: finds FFmpeg for this build of the tool and makes it FFMPEG_BIN. When
// there is none, it says where it looked on standard error and returns false.
bool useToolFfmpeg(const QString& applicationFolder);
