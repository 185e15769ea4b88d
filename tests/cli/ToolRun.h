// Runs the built vidlet-convert as a child process, as a script would, and reads what it says.
#pragma once

#include "support/FfmpegStandIn.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace cli {

// The built tool.
QString toolPath();

struct ToolRun {
    int exitCode = -1;  // -1: did not start, crashed or timed out
    QString out;
    QString err;
};

// Runs the tool to its end in `workingDirectory` (the test's own when empty).
ToolRun runTool(const QStringList& args, const QString& workingDirectory = QString(),
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                const QString& program = QString(), int timeoutMs = 240000);

// Runs the tool with arguments given as bytes, as a shell passes them, so that one can be a
// name that is not UTF-8 (a QProcess takes its arguments as text).
ToolRun runToolWithBytes(const QList<QByteArray>& args, const QString& workingDirectory);

// Runs the tool to its end with its standard output on a pseudo-terminal `columns` wide, as in
// a terminal window; `out` is all the terminal was sent, escape sequences included. POSIX.
ToolRun runToolOnTerminal(const QStringList& args, const QString& workingDirectory,
                          int columns = 200);

// The settings file text the window would export for these codes (derived values computed).
QByteArray settingsFor(int tvType, int format, int scaling, int normalize, int bitDepth,
                       int audioEnable);

// The entries of a list the tool prints on standard error ("Failed:", "Left incomplete:"),
// without their indent.
QStringList listed(const QString& err, const QString& heading);

// A copy of the tool installed with an FFmpeg stand-in as the FFmpeg it finds (the installed
// resource folder comes first), so that a test can slow a run down and act in its middle.
struct InstalledTool {
    QTemporaryDir prefix;
    QString program;  // <prefix>/bin/vidlet-convert
    std::unique_ptr<FfmpegStandIn> ffmpeg;

    bool install();
};

}  // namespace cli
