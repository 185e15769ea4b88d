#include "app/cli/BatchPlan.h"

#include "app/cli/ShownText.h"
#include "common/DirectoryScan.h"
#include "common/DropData.h"
#include "common/FileIdentity.h"
#include "convert/OutputNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <map>
#include <utility>

namespace batch {

namespace {

// How the file system compares names: two outputs that differ only in case are one file on the
// usual Windows and macOS file systems.
QString nameKey(const QString& path) {
    return fileNameKey(path);
}

QString absoluteClean(const QString& workingDirectory, const QString& path) {
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}

// The identity of an existing file, so that a second name of one file (a link, a hard link, a
// different spelling) is recognised. Empty for a file that does not exist.
QString fileIdentity(const QString& path) {
    const std::optional<FileIdentity> identity = fileIdentityOf(path);
    if (!identity)
        return QString();
    return QStringLiteral("%1:%2").arg(identity->volume).arg(identity->index);
}

bool endsWithSeparator(const QString& path) {
    return path.endsWith(u'/') || (QDir::separator() != u'/' && path.endsWith(QDir::separator()));
}

}  // namespace

Plan makePlan(const PlanRequest& request) {
    Plan plan;
    const int format = request.outputFormat;

    // The inputs, each name once: another name of a file (a hard link, a link) is what the user
    // sees in a listing, so it gets an output of its own. Every tree is walked in one scan, so
    // that each real folder is searched once whatever leads to it.
    QStringList paths;
    QStringList directories;
    // For each input, the index of its scan; -1 for one that is no directory.
    QList<qsizetype> scanOf;
    for (const QString& given : request.inputs) {
        paths << absoluteClean(request.workingDirectory, given);
        const bool directory = QFileInfo(paths.last()).isDir();
        scanOf << (directory ? directories.size() : -1);
        if (directory)
            directories << paths.last();
    }
    const QList<VideoScan> scans = scanVideoTrees(directories);
    QList<PlanItem> items;
    QSet<QString> seen;
    bool oneInputFile = request.inputs.size() == 1;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        const QFileInfo info(path);
        QStringList files;
        if (scanOf[i] >= 0) {
            oneInputFile = false;
            const VideoScan& scan = scans[scanOf[i]];
            files = scan.files;
            // What the tree holds but cannot be converted fails on its own, for the summary.
            for (const ScanProblem& problem : scan.problems) {
                PlanItem skipped;
                skipped.input = problem.path;
                skipped.problem = problem.reason;
                items << skipped;
            }
            for (const RepeatedFolder& repeated : scan.repeated)
                plan.notes << QStringLiteral(
                                  "%1 leads to %2, searched already: its videos are converted "
                                  "once")
                                  .arg(escapedControls(repeated.link),
                                       escapedControls(repeated.searchedAs));
            if (files.isEmpty() && scan.problems.isEmpty() && !scan.searchedAlready)
                plan.notes << QStringLiteral("no video files in %1").arg(escapedControls(path));
        } else if (info.exists() || info.isSymLink()) {
            // Also a link that leads nowhere: the probe gives the reason it cannot be read.
            files << path;
        } else {
            PlanItem missing;
            missing.input = path;
            missing.problem = QStringLiteral("no such file or directory");
            items << missing;
            continue;
        }
        for (const QString& file : files) {
            const QString clean = QDir::cleanPath(file);
            const QString key = nameKey(clean);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            PlanItem item;
            item.input = clean;
            items << item;
        }
    }

    // Where the outputs go.
    const QString output = request.output;
    const QString outputPath = output.isEmpty() ? QDir::cleanPath(request.workingDirectory)
                                                : absoluteClean(request.workingDirectory, output);
    const QFileInfo outputInfo(outputPath);
    const bool outputIsFile =
        oneInputFile && !output.isEmpty() && !outputInfo.isDir() && !endsWithSeparator(output);
    if (outputIsFile) {
        const QString wanted = conversion::formatExtension(format);
        const QString extension = pathExtension(outputPath);
        if (extension != wanted) {
            plan.error = extension.isEmpty()
                             ? QStringLiteral(
                                   "the output file %1 should end in %2 (or in / for a "
                                   "directory)")
                                   .arg(escapedControls(outputPath), wanted)
                             : QStringLiteral("the output file's extension should be %1, not %2")
                                   .arg(wanted, escapedControls(extension));
            return plan;
        }
    } else {
        if (outputInfo.exists() && !outputInfo.isDir()) {
            plan.error = QStringLiteral("the output directory %1 is a file")
                             .arg(escapedControls(outputPath));
            return plan;
        }
        plan.outputDirectory = outputPath;
    }
    for (PlanItem& item : items) {
        if (!item.problem.isEmpty())
            continue;
        item.output =
            outputIsFile
                ? outputPath
                : QDir::cleanPath(conversion::directoryOutputPath(outputPath, item.input, format));
    }

    // No output may write over an input, its own or another one's.
    QHash<QString, QString> inputsByIdentity;
    for (const PlanItem& item : std::as_const(items)) {
        if (!item.problem.isEmpty())
            continue;
        const QString identity = fileIdentity(item.input);
        if (!identity.isEmpty())
            inputsByIdentity.insert(identity, item.input);
        inputsByIdentity.insert(QStringLiteral("name:") + nameKey(item.input), item.input);
    }
    for (PlanItem& item : items) {
        if (!item.problem.isEmpty())
            continue;
        QString overwritten =
            inputsByIdentity.value(QStringLiteral("name:") + nameKey(item.output));
        const QString identity = fileIdentity(item.output);
        if (overwritten.isEmpty() && !identity.isEmpty())
            overwritten = inputsByIdentity.value(identity);
        if (overwritten.isEmpty())
            continue;
        item.problem =
            overwritten == item.input
                ? QStringLiteral("the output %1 would be the input file itself").arg(item.output)
                : QStringLiteral("the output %1 would write over the input %2")
                      .arg(item.output, overwritten);
        item.output.clear();
    }

    // Outputs of the same name: refused, or written one after the other.
    std::map<QString, QList<int>> byOutput;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].problem.isEmpty())
            byOutput[nameKey(items[i].output)] << i;
    }
    QStringList collisions;
    for (const auto& [key, indexes] : byOutput) {
        if (indexes.size() < 2)
            continue;
        QStringList inputs;
        for (int i : indexes)
            inputs << escapedControls(items[i].input);
        collisions << QStringLiteral("  %1 from %2")
                          .arg(escapedControls(items[indexes.first()].output),
                               inputs.join(QStringLiteral(", ")));
        for (qsizetype k = 1; k < indexes.size(); ++k)
            items[indexes[k]].after = indexes[k - 1];
    }
    if (!collisions.isEmpty() && !request.overwrite) {
        plan.error = QStringLiteral(
                         "inputs would get the same output name in %1 (give --overwrite to let "
                         "the later input's output replace the earlier one's):\n%2")
                         .arg(escapedControls(outputPath), collisions.join(u'\n'));
        return plan;
    }
    plan.items = items;
    return plan;
}

}  // namespace batch
