#include "ToolRun.h"

#include "profile/SettingsFile.h"
#include "support/MediaTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

ToolRun runToolWithBytes(const QList<QByteArray>& args, const QString& workingDirectory) {
    // Every byte as bash's $'\xHH', so the script itself is plain ASCII.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray& arg : args) {
        script += QStringLiteral(" $'");
        for (const char c : arg)
            script += QStringLiteral("\\x%1").arg(int(uchar(c)), 2, 16, QLatin1Char('0'));
        script += u'\'';
    }
    return runTool({QStringLiteral("-c"), script, toolPath()}, workingDirectory,
                   QProcessEnvironment::systemEnvironment(), QStringLiteral("/bin/bash"));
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

QStringList listed(const QString& err, const QString& heading) {
    QStringList out;
    bool in = false;
    for (const QString& line : err.split(u'\n')) {
        if (line == heading) {
            in = true;
        } else if (in && line.startsWith(QStringLiteral("  "))) {
            out << line.mid(2);
        } else {
            in = false;
        }
    }
    return out;
}

bool InstalledTool::install() {
    program = prefix.filePath(QStringLiteral("bin/vidlet-convert"));
    const QString share = prefix.filePath(QStringLiteral("share/vidlet-converter"));
    if (!QDir().mkpath(QFileInfo(program).path()) || !QDir().mkpath(share) ||
        !QFile::copy(toolPath(), program))
        return false;
    ffmpeg = std::make_unique<FfmpegStandIn>(share, media::ffmpeg());
    return ffmpeg->isValid() && QFile::link(ffmpeg->path(), share + QStringLiteral("/ffmpeg.exe"));
}

}  // namespace cli
