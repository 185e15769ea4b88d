#include "ToolRun.h"

#include "profile/SettingsFile.h"

#include <QProcess>

namespace cli {

QString toolPath() {
    return QStringLiteral(VIDLET_CONVERT_BIN);
}

ToolRun runTool(const QStringList& args, const QString& workingDirectory,
                const QProcessEnvironment& environment, const QString& program, int timeoutMs) {
    ToolRun r;
    QProcess p;
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.setProcessEnvironment(environment);
    p.start(program.isEmpty() ? toolPath() : program, args);
    if (!p.waitForStarted(10000))
        return r;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QByteArray settingsFor(int tvType, int format, int scaling, int normalize, int bitDepth,
                       int audioEnable) {
    ProfileSnapshot p;
    p.TVTypeOption = tvType;
    p.outputFormat = format;
    p.videoWindowOption = scaling;
    p.normalizeAudio = normalize;
    p.videoBitDepth = bitDepth;
    p.audioEnable = audioEnable;
    return settingsJsonText(calculatedVideoData(p)).toUtf8();
}

}  // namespace cli
