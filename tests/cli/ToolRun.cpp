#include "ToolRun.h"

#include "profile/SettingsFile.h"
#include "support/MediaTools.h"

namespace cli {

QString toolPath() {
    return QStringLiteral(VIDLET_CONVERT_BIN);
}

ToolRun runTool(const QStringList& args, const QString& workingDirectory,
                const QProcessEnvironment& environment, const QString& program, int timeoutMs) {
    const media::RunResult run = media::run(program.isEmpty() ? toolPath() : program, args,
                                            timeoutMs, environment, workingDirectory);
    ToolRun r;
    r.exitCode = run.exitCode;
    r.out = QString::fromLocal8Bit(run.out);
    r.err = QString::fromLocal8Bit(run.err);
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
