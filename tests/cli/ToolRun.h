// Runs the built vidlet-convert as a child process, as a script would, and reads what it says.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

// The settings file text the window would export for these codes (derived values computed).
QByteArray settingsFor(int tvType, int format, int scaling, int normalize, int bitDepth,
                       int audioEnable);

}  // namespace cli
