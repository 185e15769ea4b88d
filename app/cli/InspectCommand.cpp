// vidlet-convert inspect: what an RVF file holds for a given model, depth and audio setting, and
// optionally one frame as a PNG picture and the audio as a WAV file.
#include "app/cli/Commands.h"
#include "app/cli/ProgressDisplay.h"
#include "app/cli/RvfExport.h"
#include "app/cli/RvfReader.h"
#include "app/cli/ShownText.h"
#include "common/Console.h"
#include "common/SafeFiles.h"
#include "convert/ConversionJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

void print(const QString& text) {
    const QByteArray bytes = console::encode(text + u'\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// An output that is the inspected file, or the other output.
bool sameName(const QString& a, const QString& b) {
    // The comparison of cleaned absolute paths matches "out/../a.wav" with "a.wav" even when
    // neither file exists yet, which matters for outputs that are still to be created.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
               QDir::cleanPath(QFileInfo(b).absoluteFilePath()) ||
           conversion::namesSameFile(a, b);
}

QString shownPath(const QString& path) {
    return escapedControls(path);
}

// A file this command wrote but could not finish stays, and is named.
void reportPartial(const QString& path) {
    // A failure that left nothing on disk prints nothing here.
    if (QFileInfo::exists(path))
        std::fputs(qPrintable(QStringLiteral("Left incomplete:\n  %1\n").arg(shownPath(path))),
                   stderr);
}

}  // namespace

int runInspect(const batch::InspectOptions& options) {
    QFile file(options.file);
    return runInspect(options, file);
}

int runInspect(const batch::InspectOptions& options, QFile& file) {
    for (const QString& output : {options.png, options.wav}) {
        if (!output.isEmpty() && sameName(output, options.file)) {
            printError(QStringLiteral("%1 is the inspected file itself").arg(shownPath(output)));
            return batch::ExitStatus::Usage;
        }
    }
    if (!options.png.isEmpty() && !options.wav.isEmpty() && sameName(options.png, options.wav)) {
        printError(QStringLiteral("--png and --wav name the same file"));
        return batch::ExitStatus::Usage;
    }

    // Never a FIFO (it would wait for a writer) or a device such as /dev/zero (it has no size
    // and no end): only a regular file is an RVF file.
    QString readError;
    if (!safefiles::openForReading(file, readError)) {
        printError(QStringLiteral("cannot read %1: %2").arg(shownPath(options.file), readError));
        return batch::ExitStatus::Failure;
    }
    const rvf::FileLayout layout = rvf::fileLayout(options.tvType, options.bits, options.audio);
    rvf::Reader reader(file, layout);
    const rvf::FileSummary summary = reader.summary();

    print(QStringLiteral("File:      %1").arg(shownPath(options.file)));
    print(QStringLiteral("Layout:    %1").arg(layout.description()));
    print(QStringLiteral("Record:    %1 bytes (frame %2, audio %3)")
              .arg(layout.recordBytes())
              .arg(layout.frameBytes())
              .arg(layout.blockBytes()));
    print(QStringLiteral("Size:      %1 bytes").arg(summary.size));
    print(QStringLiteral("Records:   %1").arg(summary.records));
    print(QStringLiteral("Duration:  %1 (%2 s at %3 frames per second)")
              .arg(clockText(summary.seconds))
              .arg(summary.seconds, 0, 'f', 3)
              .arg(layout.frameRate));
    if (summary.whole()) {
        print(QStringLiteral("Whole:     yes, a whole number of records"));
    } else {
        print(QStringLiteral("Whole:     no, %1 bytes after the last whole record")
                  .arg(summary.leftover));
        QStringList fitting;
        for (const rvf::FileLayout& other : rvf::layoutsThatFit(summary.size))
            fitting << other.description();
        print(QStringLiteral("Fits:      %1")
                  .arg(fitting.isEmpty() ? QStringLiteral("no other layout")
                                         : fitting.join(QStringLiteral("; "))));
    }

    bool ok = summary.whole();

    // The audio: one pass over every record for the count of zero blocks (written where the
    // sound had ended) and, when asked, the WAV file. A picture alone is read by seeking to its
    // frame: the pass is made for the sound, or when the summary is all that is asked.
    const bool wholePass = layout.audio && (!options.wav.isEmpty() || options.png.isEmpty());
    if (layout.audio && !wholePass) {
        print(
            QStringLiteral("Audio:     %1 blocks; zero blocks not counted (only the frame is read)")
                .arg(reader.blockCount()));
    } else if (wholePass) {
        std::unique_ptr<QFile> wav;
        QString wavError;
        // A write that failed ends the command at once, with the system's reason; the pass
        // would otherwise read on to the end of a file of any size for nothing.
        const auto failedWrite = [&](bool begun) {
            printError(QStringLiteral("cannot write %1: %2").arg(shownPath(options.wav), wavError));
            if (begun)
                reportPartial(options.wav);
            return batch::ExitStatus::Failure;
        };
        // A WAV file counts its bytes in 32 bits: a longer sound would get a header that lies.
        const qint64 soundBytes = reader.blockCount() * layout.samplesPerBlock * 2;
        if (!options.wav.isEmpty() && soundBytes > qint64(0xFFFFFFFFu) - 36) {
            printError(QStringLiteral("cannot write %1: the sound (%2 samples) is more than a WAV "
                                      "file holds (4 GiB)")
                           .arg(shownPath(options.wav))
                           .arg(reader.blockCount() * layout.samplesPerBlock));
            return batch::ExitStatus::Failure;
        }
        if (!options.wav.isEmpty()) {
            wav = std::make_unique<QFile>(options.wav);
            if (!safefiles::openForWriting(*wav, true, wavError))
                return failedWrite(false);
            if (!safefiles::writeAll(
                    *wav,
                    rvf::wavHeader(quint32(layout.audioSampleRate),
                                   quint32(reader.blockCount() * layout.samplesPerBlock)),
                    wavError)) {
                wav->close();
                return failedWrite(true);
            }
        }
        bool wavOk = true;
        qint64 zeroBlocks = 0;
        qint64 handed = 0;
        PassProgress progress(stdout, PassProgress::onTerminal(),
                              QStringLiteral("reading the audio blocks:"), reader.blockCount());
        const qint64 blocks = reader.forEachBlock([&](const QByteArray& block) {
            if (block.count('\0') == block.size())
                ++zeroBlocks;
            progress.update(++handed);
            if (wav)
                wavOk = rvf::writeSamples(*wav, rvf::blockToSamples(block), wavError);
            return wavOk;
        });
        progress.finish();
        if (blocks < 0) {
            printError(QStringLiteral("cannot read %1: %2")
                           .arg(shownPath(options.file), file.errorString()));
            if (wav) {
                wav->close();
                reportPartial(options.wav);
            }
            return batch::ExitStatus::Failure;
        }
        if (wav && !wavOk) {
            wav->close();
            return failedWrite(true);
        }
        if (wav && !safefiles::closeChecked(*wav, wavError))
            return failedWrite(true);
        print(QStringLiteral("Audio:     %1 blocks, %2 of them zero blocks (no sound)")
                  .arg(blocks)
                  .arg(zeroBlocks));
        if (wav)
            print(QStringLiteral("Sound:     %1 (%2 samples of 16-bit PCM at %3 Hz)")
                      .arg(shownPath(options.wav))
                      .arg(blocks * layout.samplesPerBlock)
                      .arg(layout.audioSampleRate));
    } else if (!options.wav.isEmpty()) {
        printError(QStringLiteral("no sound to write: the layout has no audio (--no-audio)"));
        ok = false;
    }

    if (!options.png.isEmpty()) {
        const std::optional<QByteArray> frame = reader.frame(options.frame);
        if (!frame) {
            // The frame of a last, partial record counts when it is whole.
            const qint64 frames =
                summary.records + (summary.leftover >= layout.frameBytes() ? 1 : 0);
            printError(
                frames > 0
                    ? QStringLiteral("%1 has no frame %2; its frames are 0 to %3")
                          .arg(shownPath(options.file))
                          .arg(options.frame)
                          .arg(frames - 1)
                    : QStringLiteral("%1 holds no whole frame").arg(shownPath(options.file)));
            return batch::ExitStatus::Failure;
        }
        QString error;
        if (!rvf::writePngFile(
                options.png,
                rvf::imageOfRgb(layout.width, layout.height, rvf::frameToRgb(*frame, layout)),
                error)) {
            printError(QStringLiteral("cannot write %1: %2").arg(shownPath(options.png), error));
            return batch::ExitStatus::Failure;
        }
        print(QStringLiteral("Picture:   %1 (frame %2, %3 x %4)")
                  .arg(shownPath(options.png))
                  .arg(options.frame)
                  .arg(layout.width)
                  .arg(layout.height));
    }
    return ok ? batch::ExitStatus::Success : batch::ExitStatus::Failure;
}
