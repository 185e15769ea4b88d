// The conversion jobs as the window runs them, their progress, and the convert and cancel
// actions.
//
// Every conversion runs on the conversion worker, one at a time: a single file's peak
// measurement and job, or a whole directory (both passes, each file's probe, preview,
// normalisation and job, and the end steps). The window stays responsive meanwhile; a
// directory conversion keeps what changes the source or the profile disabled until it ends,
// so that no file's profile changes between its probe and its job. Widget effects go through
// runOnGui in the order they happen.
//
// Cancel and quit reach the conversion through vidPipe, which holds the running FFmpeg (the
// peak measurement's too), and through a stop request that the worker reads before each step,
// so that a Cancel between two runs starts nothing more.
#include "app/VidletConverter.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"
#include "convert/ConversionJob.h"
#include "convert/InputGuard.h"
#include "convert/OutputNames.h"
#include "convert/RvfWriter.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"
#include "source/DropData.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <exception>

conversion::JobInput VidletConverter::conversionJobInput(const QString& infile,
                                                         const QString& outfile,
                                                         qint64 inVidFrameBytes,
                                                         qint64 outVidFrameBytes) const {
    return conversion::JobInput::fromRecord(FFMPEG_BIN, VideoOutputSettings.snapshot(),
                                            video.snapshot(), infile, outfile, inVidFrameBytes,
                                            outVidFrameBytes);
}

conversion::JobHooks VidletConverter::conversionJobHooks() {
    conversion::JobHooks hooks;
    hooks.slot = &vidPipe;
    // setProgressBarVar hands the value to the GUI thread when called from elsewhere.
    hooks.progress = [this](double value) { setProgressBarVar(value); };
    // On the GUI thread (a directory conversion) nothing else would paint the window or let
    // Cancel act; on the worker the GUI thread's own event loop runs. Decided per call, so the
    // hooks may be built on one thread and used on another.
    hooks.processEvents = [this] {
        if (QThread::currentThread() == thread())
            QCoreApplication::processEvents();
    };
    hooks.log = [](const QString& line) { diag(line); };
    return hooks;
}

conversion::JobOutcome VidletConverter::convertAVI(const QString& infile, const QString& outfile,
                                                   qint64 inVidFrameBytes,
                                                   qint64 outVidFrameBytes) {
    return conversion::runAVIJob(
        conversionJobInput(infile, outfile, inVidFrameBytes, outVidFrameBytes),
        conversionJobHooks());
}

conversion::JobOutcome VidletConverter::convertMP4(const QString& infile, const QString& outfile,
                                                   qint64 inVidFrameBytes,
                                                   qint64 outVidFrameBytes) {
    return conversion::runMP4Job(
        conversionJobInput(infile, outfile, inVidFrameBytes, outVidFrameBytes),
        conversionJobHooks());
}

conversion::JobOutcome VidletConverter::convertRVF(const QString& infile, const QString& outfile,
                                                   qint64 inVidFrameBytes,
                                                   qint64 outVidFrameBytes) {
    return conversion::runRVFJob(
        conversionJobInput(infile, outfile, inVidFrameBytes, outVidFrameBytes),
        conversionJobHooks());
}

void VidletConverter::updateProgressBarTime(const QString& line) {
    const std::optional<double> value =
        conversion::progressOfLine(conversionJobInput(QString(), QString(), 0, 0), line);
    if (!value)
        return;
    setProgressBarVar(*value);
    if (QThread::currentThread() == thread())
        QCoreApplication::processEvents();
}

namespace {

const QString kTitle = QStringLiteral("Vidlet Converter");

// The extension of a chosen output name as the save dialog's check reads it: its last path
// component from the last dot on, or nothing without a dot.
QString chosenExtension(const QString& name) {
    const QString component = lastPathComponent(name);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : component.mid(dot);
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

int singleFileFormat(int outputFormat) {
    return outputFormat >= OutputFormat::AVI && outputFormat <= OutputFormat::MP4
               ? outputFormat
               : OutputFormat::AVI;
}

}  // namespace

bool VidletConverter::conversionRunning() const {
    return m_conversionWorker != nullptr || !vidPipe.isEmpty();
}

void VidletConverter::stopConversion() {
    m_stopConversion = true;
    vidPipe.terminateHeld();
}

void VidletConverter::onConvert() {
    if (m_quitting)
        return;
    // vidPipe holds one process and Cancel must reach every running job: one conversion at a
    // time.
    if (conversionRunning()) {
        prompts().warning(this, kTitle,
                          QStringLiteral("A conversion is running. Wait for it to end, or "
                                         "cancel it first."));
        return;
    }
    // The loader is still writing the record: its file, its length and its frame count.
    if (videoLoading()) {
        prompts().warning(this, kTitle,
                          QStringLiteral("The video is still loading. Convert it when it is "
                                         "shown."));
        return;
    }
    if (batchDirectory.isEmpty())
        convertSingleFile();
    else
        convertDirectory();
}

void VidletConverter::convertSingleFile() {
    video.update([](CurrentVideoRecord& r) {
        r.totalTime = r.durationSeconds;
        r.accumTime = 0.0;
    });
    const CurrentVideoRecord shown = video.snapshot();
    if (shown.outputSize == 0.0) {
        showNoVideoWarning();
        return;
    }

    const int format = singleFileFormat(VideoOutputSettings.outputFormat);
    const QString extension = conversion::formatExtension(format);
    const QString filter = conversion::formatDescription(format) + QStringLiteral(" (*") +
                           extension + QLatin1Char(')');
    // The video's own folder, with its name proposed.
    const QString chosen = prompts().saveFileName(
        this, QString(), QFileInfo(shown.inputFile).absolutePath(),
        conversion::baseNameWithoutExtension(shown.inputFile), extension.mid(1), {filter});
    if (chosen.isEmpty())
        return;
    const QString chosenExt = chosenExtension(chosen);
    if (chosenExt != extension) {
        prompts().warning(this, kTitle,
                          QStringLiteral("File extension should be ") + extension +
                              QStringLiteral(", not ") + chosenExt +
                              QStringLiteral(", please retry!"));
        return;
    }

    const CurrentVideoRecord record = video.snapshot();
    // However the name is written (another separator, "." segments, a link to the input),
    // FFmpeg would empty the input before reading it.
    if (conversion::namesSameFile(record.inputFile, chosen)) {
        diag(QStringLiteral("Not converting %1 onto itself").arg(record.inputFile));
        prompts().warning(this, kTitle,
                          QStringLiteral("The output file is the video itself, please choose "
                                         "another name!"));
        return;
    }

    video.update([&](CurrentVideoRecord& r) {
        r.outputFile = chosen;
        r.volumeAdjust = 0.0;
    });
    // Built here, from what the window shows when Convert was clicked.
    conversion::JobInput input = conversionJobInput(
        record.inputFile, chosen, record.inputVidFrameBytes, record.outputVidFrameBytes);
    const bool normalise = VideoOutputSettings.normalizeAudio == 1;

    m_stopConversion = false;
    startConversionWorker(
        [this, input, format, normalise]() mutable {
            if (normalise) {
                const std::optional<double> gain = measureGain(input.infile);
                if (!gain) {
                    diag(QStringLiteral("Conversion cancelled: ") + input.outfile);
                    return;
                }
                input.volumeAdjust = *gain;
            }
            if (conversionStopRequested()) {
                diag(QStringLiteral("Conversion cancelled: ") + input.outfile);
                return;
            }
            const std::optional<conversion::JobOutcome> outcome =
                conversion::runJobForFormat(format, input, controllerJobHooks());
            if (outcome)
                reportConversionOutcome(input.infile, *outcome, true);
        },
        false);
}

void VidletConverter::convertDirectory() {
    const QString directory = batchDirectory.trimmed();
    if (filesToConvert.isEmpty()) {
        diag(QStringLiteral("No files found in '") + directory + QStringLiteral("'."));
        return;
    }
    diag(QStringLiteral("%1 files to convert in '%2':").arg(filesToConvert.size()).arg(directory));
    for (const QString& file : filesToConvert)
        diag(file);

    batchOutputDirectory.clear();
    const QString outputDirectory =
        prompts()
            .existingDirectory(this, QStringLiteral("Choose Output Directory"), dialogFolder())
            .trimmed();
    if (outputDirectory.isEmpty())
        return;
    rememberDialogFolder(outputDirectory, true);
    batchOutputDirectory = outputDirectory;
    diag(QStringLiteral("Output directory: ") + batchOutputDirectory);

    const QStringList files = filesToConvert;
    const int format = VideoOutputSettings.outputFormat;
    m_stopConversion = false;
    setConverterControlsEnabled(false);
    startConversionWorker([this, files, outputDirectory,
                           format] { runDirectoryConversion(files, outputDirectory, format); },
                          true);
}

void VidletConverter::runDirectoryConversion(const QStringList& files,
                                             const QString& outputDirectory, int outputFormat) {
    const auto stopped = [this] {
        diag(QStringLiteral("Directory conversion cancelled"));
        setProgressBarVar(0.0);
    };

    // First pass: the whole directory's running time. A file the probe rejects has no length
    // of its own (rather than the one left from the file before it).
    double totalTime = 0.0;
    for (const QString& file : files) {
        if (conversionStopRequested())
            return stopped();
        video.update([](CurrentVideoRecord& r) { r.durationSeconds = 0.0; });
        setVideoInfo(file, false);
        totalTime += video.snapshot().durationSeconds;
    }
    diag(QStringLiteral("Total seconds: %1").arg(totalTime));

    // Every input is protected, not only a file's own: an output may name a file that waits
    // for its turn.
    const conversion::InputGuard inputs(files);
    QStringList failed;
    double accumTime = 0.0;
    for (const QString& file : files) {
        if (conversionStopRequested())
            return stopped();
        setVideoInfo(file);
        reloadVideoSettings();
        const QString outfile =
            conversion::directoryOutputPath(outputDirectory, file, outputFormat);
        // A rejected probe resets the record, the totals with it; the bar of the files after
        // it keeps the directory's.
        video.update([&](CurrentVideoRecord& r) {
            r.accumTime = accumTime;
            r.totalTime = totalTime;
            r.outputFile = outfile;
        });
        diag(QStringLiteral("Output file: ") + outfile);
        const double durationSeconds = video.snapshot().durationSeconds;

        if (inputs.protects(outfile)) {
            diag(QStringLiteral("Skipped %1: its output %2 would write over an input file")
                     .arg(file, outfile));
            accumTime += durationSeconds;
            continue;
        }

        double gain = 0.0;
        video.update([](CurrentVideoRecord& r) { r.volumeAdjust = 0.0; });
        if (VideoOutputSettings.normalizeAudio == 1) {
            const std::optional<double> measured = measureGain(video.snapshot().inputFile);
            if (!measured)
                return stopped();
            gain = *measured;
        }
        if (conversionStopRequested())
            return stopped();

        const CurrentVideoRecord record = video.snapshot();
        conversion::JobInput input = conversionJobInput(
            record.inputFile, outfile, record.inputVidFrameBytes, record.outputVidFrameBytes);
        input.volumeAdjust = gain;
        const std::optional<conversion::JobOutcome> outcome =
            conversion::runJobForFormat(outputFormat, input, controllerJobHooks());
        if (!outcome) {
            diag(QStringLiteral("No job for output format %1: %2 not converted")
                     .arg(outputFormat)
                     .arg(file));
        } else if (outcome->cancelled()) {
            return stopped();
        } else {
            reportConversionOutcome(file, *outcome, false);
            if (outcome->failed())
                failed << fileNameOf(file);
        }
        accumTime += durationSeconds;
        video.update([&](CurrentVideoRecord& r) { r.accumTime = accumTime; });
    }

    // The next file's probe has cleared a failure's status text; the list of them stays.
    QString failures;
    if (failed.size() == 1)
        failures = QStringLiteral("Conversion failed: ") + failed.constFirst();
    else if (failed.size() > 1)
        failures = QStringLiteral("Conversion failed: %1 (+%2 more)")
                       .arg(failed.constFirst())
                       .arg(failed.size() - 1);
    runOnGui([this, failures] {
        convertFileButton->setText(QStringLiteral("Convert Directory"));
        showBatchDirectoryList();
        setProgressBarVar(0.0);
        outputSizeField->setText(QStringLiteral("-"));
        durationStringField->setText(QStringLiteral("--:--:--"));
        if (!failures.isEmpty())
            showProbeStatus(failures);
    });
    diag(QStringLiteral("Directory conversion done"));
}

std::optional<double> VidletConverter::measureGain(const QString& inputFile) {
    double gain = 0.0;
    // After a rejected probe the record names "-": there is nothing to measure.
    if (!inputFile.isEmpty() && inputFile != QLatin1String("-")) {
        const MediaProbe::PeakRun run =
            MediaProbe::runPeakMeasurement(FFMPEG_BIN, inputFile, true, &vidPipe);
        if (run.cancelled)
            return std::nullopt;
        if (!run.started)
            diag(QStringLiteral("Cannot start FFmpeg: ") + run.error);
        // 0 - peak, so that a peak of 0.0 gives 0.0 and not -0.0.
        gain = (0.0 - run.peakDb) * 0.95;
    }
    video.update([gain](CurrentVideoRecord& r) { r.volumeAdjust = gain; });
    const QString text = FFMPEGCommands::formatGain(gain) + QStringLiteral(" dB");
    runOnGui([this, text] { audioBoostStringLabel->setText(text); });
    return gain;
}

conversion::JobHooks VidletConverter::controllerJobHooks() {
    conversion::JobHooks hooks = conversionJobHooks();
    hooks.progress = [this, show = hooks.progress](double value) {
        // A Cancel confirmed while the job was starting found nothing in vidPipe; its first
        // value is the first moment the job can be reached.
        if (conversionStopRequested() && vidPipe.terminateHeld())
            return;
        show(value);
    };
    return hooks;
}

void VidletConverter::reportConversionOutcome(const QString& inputFile,
                                              const conversion::JobOutcome& outcome,
                                              bool singleFile) {
    if (!outcome.failed())
        return;
    const QString name = fileNameOf(inputFile);
    diag(QStringLiteral("Conversion of %1 failed: %2").arg(inputFile, outcome.reason));
    const QString reason = outcome.reason;
    const bool refused = !outcome.ran;
    runOnGui([this, name, reason, refused, singleFile] {
        showProbeStatus(QStringLiteral("Conversion failed: ") + name);
        // Nothing ran (the output cannot be created): the user has to choose again.
        if (singleFile && refused)
            prompts().error(this, kTitle, QStringLiteral("Conversion not started: ") + reason);
    });
}

void VidletConverter::startConversionWorker(std::function<void()> body, bool directory) {
    m_directoryConversion = directory;
    // The last conversion's failure is not this one's.
    if (inputNameField && inputNameField->text().startsWith(u"Conversion failed: "))
        showProbeStatus(QString());
    QThread* worker = QThread::create([body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            diag(QStringLiteral("Conversion failed: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            diag(QStringLiteral("Conversion failed"));
        }
    });
    worker->setObjectName(QStringLiteral("conversionWorker"));
    // Queued behind every widget effect the conversion handed to the GUI thread.
    connect(worker, &QThread::finished, this, [this] { onConversionWorkerFinished(); });
    m_conversionWorker = worker;
    worker->start();
}

void VidletConverter::onConversionWorkerFinished() {
    if (QThread* done = m_conversionWorker) {
        m_conversionWorker = nullptr;
        done->wait();
        delete done;
    }
    if (m_directoryConversion) {
        m_directoryConversion = false;
        setConverterControlsEnabled(true);
    }
}

void VidletConverter::onCancelConvert() {
    // A directory conversion is between two runs at times (a probe, the pause after a file);
    // Cancel reaches it then too.
    if (vidPipe.isEmpty() && !m_directoryConversion)
        return;
    if (!prompts().askYesNo(this, QStringLiteral("Confirm Cancel"),
                            QStringLiteral("Cancel video convert?")))
        return;
    // The worker's next step sees it. After the conversion has ended (while the question was
    // up) there is nothing left to stop.
    if (m_conversionWorker)
        m_stopConversion = true;
    if (vidPipe.terminateHeld())
        setProgressBarVar(0.0);
}
