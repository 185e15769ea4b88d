#include "convert/ConversionController.h"

#include "common/Diagnostics.h"
#include "common/DirectoryScan.h"
#include "common/DropData.h"
#include "common/Prompts.h"
#include "common/Resources.h"
#include "convert/OutputNames.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/PreviewFormat.h"
#include "ffmpeg/PreviewGrab.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <memory>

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

const QString kFailed = QStringLiteral("Conversion failed: ");

QString cancelledText(const QString& outfile, bool written) {
    return QStringLiteral("Cancelled: ") + fileNameOf(outfile) +
           (written ? QStringLiteral(" kept as it was when stopped")
                    : QStringLiteral(" not written"));
}

void logOutcome(const QString& inputFile, const conversion::JobOutcome& outcome) {
    if (outcome.failed())
        diag(QStringLiteral("Conversion of %1 failed: %2").arg(inputFile, outcome.reason));
}

// "a.mp4, b.mp4 and 3 more": a few names, so that the line stays a line.
QString someNames(const QStringList& names) {
    constexpr qsizetype kShown = 3;
    QString text = names.mid(0, kShown).join(QStringLiteral(", "));
    if (names.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(names.size() - kShown);
    return text;
}

}  // namespace

ConversionController::ConversionController(Prompts& prompts, QObject* parent)
    : QObject(parent), m_prompts(prompts), m_lane(QStringLiteral("conversionWorker"), this) {
    setObjectName(QStringLiteral("conversionController"));
    qRegisterMetaType<CurrentVideoRecord>();
    qRegisterMetaType<conversion::JobOutcome>();
    qRegisterMetaType<DirectoryFileEnd>();
    // Explicitly queued: a value given on the GUI thread itself waits its turn behind the
    // values before it, as a worker's does.
    connect(this, &ConversionController::progressReported, this,
            &ConversionController::onProgressReported, Qt::QueuedConnection);
}

ConversionController::~ConversionController() {
    stopConversion();
    m_lane.wait();
    m_runner.reset();  // cancels what still runs and waits for it
}

bool ConversionController::conversionRunning() const {
    return m_lane.busy() || m_runner != nullptr || !m_vidPipe.isEmpty();
}

void ConversionController::stopConversion() {
    m_quitting = true;
    m_stop = true;
    if (m_runner)
        m_runner->cancel();
    m_vidPipe.terminateHeld();
}

void ConversionController::waitUntilStopped() {
    m_lane.wait();
    if (m_runner)
        m_runner->wait();
}

void ConversionController::clearLastFailure(const ConversionRequest& request) {
    // The last conversion's end is not this one's.
    if (request.statusText.startsWith(kFailed) ||
        (!m_endText.isEmpty() && request.statusText == m_endText))
        Q_EMIT statusTextChanged(QString());
}

quint64 ConversionController::beginRun() {
    m_shownRun = ++m_lastRun;
    return m_shownRun;
}

void ConversionController::onProgressReported(quint64 run, double value) {
    // A value of a run that was cancelled or has ended was on its way when that happened.
    if (run == 0 || run != m_shownRun)
        return;
    Q_EMIT progressChanged(value);
}

void ConversionController::conversionEnded(const QString& endText) {
    m_shownRun = 0;
    if (!endText.isEmpty()) {
        m_endText = endText;
        Q_EMIT endTextChanged(endText);
    }
    // "Cancel video convert?" asks about a conversion that is no more: its answer could do
    // nothing, and the status line now says how it ended.
    if (m_asking)
        m_prompts.closeQuestion();
    Q_EMIT finished();
}

void ConversionController::warn(const QString& text) {
    m_prompts.warning(nullptr, kTitle, text);
}

void ConversionController::onConvert(const ConversionRequest& request) {
    if (m_quitting)
        return;
    // vidPipe holds one process and Cancel must reach every running job: one conversion at a
    // time.
    if (conversionRunning()) {
        warn(QStringLiteral("A conversion is running. Wait for it to end, or cancel it first."));
        return;
    }
    // The loader is still writing the record: its file, its length and its frame count.
    if (request.videoLoading) {
        warn(QStringLiteral("The video is still loading. Convert it when it is shown."));
        return;
    }
    if (request.batchDirectory.isEmpty())
        convertSingleFile(request);
    else
        convertDirectory(request);
}

void ConversionController::convertSingleFile(const ConversionRequest& request) {
    CurrentVideoRecord record = request.record;
    record.totalTime = record.durationSeconds;
    record.accumTime = 0.0;
    Q_EMIT recordChanged(record);
    if (record.outputSize == 0.0) {
        Q_EMIT noVideoSelected();
        return;
    }

    const int format = singleFileFormat(request.profile.outputFormat);
    const QString extension = conversion::formatExtension(format);
    const QString filter = conversion::formatDescription(format) + QStringLiteral(" (*") +
                           extension + QLatin1Char(')');
    // The video's own folder, with its name proposed.
    const QString chosen = m_prompts.saveFileName(
        nullptr, QString(), QFileInfo(record.inputFile).absolutePath(),
        conversion::baseNameWithoutExtension(record.inputFile), extension.mid(1), {filter});
    if (chosen.isEmpty())
        return;
    const QString chosenExt = chosenExtension(chosen);
    if (chosenExt != extension) {
        warn(QStringLiteral("File extension should be ") + extension + QStringLiteral(", not ") +
             chosenExt + QStringLiteral(", please retry!"));
        return;
    }
    // However the name is written (another separator, "." segments, a link to the input),
    // FFmpeg would empty the input before reading it.
    if (conversion::namesSameFile(record.inputFile, chosen)) {
        diag(QStringLiteral("Not converting %1 onto itself").arg(record.inputFile));
        warn(QStringLiteral("The output file is the video itself, please choose another name!"));
        return;
    }

    record.outputFile = chosen;
    record.volumeAdjust = 0.0;
    Q_EMIT recordChanged(record);
    // The record of the load, as the window shows it: nothing is probed again.
    conversion::JobInput input = conversion::preparedJobInput(
        FFMPEG_BIN, request.profile, record, chosen, 0.0, record.durationSeconds, 0.0);
    const bool normalise = request.profile.normalizeAudio == 1;

    m_stop = false;
    clearLastFailure(request);
    const quint64 run = beginRun();
    // The end text comes back queued behind every signal the conversion emitted.
    m_lane.request<QString>(
        0,
        [this, run, input, format, normalise]() -> Lane::Work<QString> {
            return [this, run, input, format, normalise](LaneTask&) {
                try {
                    return runSingleFile(run, input, format, normalise);
                } catch (const std::exception& e) {
                    diag(kFailed + QString::fromLocal8Bit(e.what()));
                } catch (...) {
                    diag(QStringLiteral("Conversion failed"));
                }
                return QString();
            };
        },
        [this](QString&& endText) { onWorkerFinished(endText); });
}

QString ConversionController::runSingleFile(quint64 run, conversion::JobInput input, int format,
                                            bool normalise) {
    if (normalise) {
        const conversion::GainMeasurement gain = conversion::measureNormalisationGain(
            input.ffmpegBin, input.profile, input.infile, &m_vidPipe);
        if (gain.cancelled) {
            diag(QStringLiteral("Conversion cancelled: ") + input.outfile);
            return cancelledText(input.outfile, false);
        }
        if (!gain.started)
            diag(QStringLiteral("Cannot start FFmpeg: ") + gain.error);
        input.volumeAdjust = gain.gainDb;
        Q_EMIT gainChanged(gain.gainDb);
    }
    if (m_stop.load()) {
        diag(QStringLiteral("Conversion cancelled: ") + input.outfile);
        return cancelledText(input.outfile, false);
    }
    conversion::JobHooks hooks;
    hooks.slot = &m_vidPipe;
    hooks.progress = [this, run](double value) {
        // A Cancel confirmed while the job was starting found nothing in vidPipe; its first
        // value is the first moment the job can be reached.
        if (m_stop.load() && m_vidPipe.terminateHeld())
            return;
        Q_EMIT progressReported(run, value);
    };
    hooks.log = [](const QString& line) { diag(line); };
    const std::optional<conversion::JobOutcome> outcome =
        conversion::runJobForFormat(format, input, hooks);
    if (!outcome)
        return QString();
    logOutcome(input.infile, *outcome);
    reportOutcome(input.infile, *outcome, true);
    Q_EMIT fileConverted(input.infile, input.outfile, *outcome);
    if (outcome->finished()) {
        const QString converted = QStringLiteral("Converted ") + fileNameOf(input.outfile);
        if (outcome->note.isEmpty())
            return converted;
        return converted + QStringLiteral("; ") + fileNameOf(input.infile) + QStringLiteral(": ") +
               outcome->note;
    }
    if (outcome->cancelled())
        return cancelledText(input.outfile, outcome->ran);
    return QString();
}

void ConversionController::reportOutcome(const QString& inputFile,
                                         const conversion::JobOutcome& outcome, bool singleFile) {
    // Converted, but less of it than its length promised: the file is whole, the video is not.
    if (outcome.finished() && !outcome.note.isEmpty())
        Q_EMIT statusTextChanged(fileNameOf(inputFile) + QStringLiteral(": ") + outcome.note);
    if (!outcome.failed())
        return;
    Q_EMIT statusTextChanged(kFailed + fileNameOf(inputFile));
    // Nothing ran (the output cannot be created): the user has to choose again. The dialog
    // is the GUI thread's.
    if (singleFile && !outcome.ran) {
        const QString text = QStringLiteral("Conversion not started: ") + outcome.reason;
        QMetaObject::invokeMethod(
            this, [this, text] { m_prompts.error(nullptr, kTitle, text); }, Qt::QueuedConnection);
    }
}

void ConversionController::onWorkerFinished(const QString& endText) {
    conversionEnded(endText);
}

void ConversionController::convertDirectory(const ConversionRequest& request) {
    const QString directory = request.batchDirectory.trimmed();
    if (request.filesToConvert.isEmpty()) {
        diag(QStringLiteral("No files found in '") + directory + QStringLiteral("'."));
        return;
    }
    diag(QStringLiteral("%1 files to convert in '%2':")
             .arg(request.filesToConvert.size())
             .arg(directory));
    for (const QString& file : request.filesToConvert)
        diag(file);

    m_batchOutputDirectory.clear();
    const QString outputDirectory =
        m_prompts
            .existingDirectory(nullptr, QStringLiteral("Choose Output Directory"),
                               request.dialogFolder)
            .trimmed();
    if (outputDirectory.isEmpty())
        return;
    Q_EMIT outputDirectoryChosen(outputDirectory);
    m_batchOutputDirectory = outputDirectory;
    diag(QStringLiteral("Output directory: ") + m_batchOutputDirectory);

    const int format = request.profile.outputFormat;
    QList<batch::PlanItem> items;
    for (const QString& file : request.filesToConvert) {
        batch::PlanItem item;
        item.input = file;
        item.output = conversion::directoryOutputPath(outputDirectory, file, format);
        items << item;
    }
    m_directory = DirectoryRun{};
    m_directory.directory = directory;
    m_directory.format = format;

    m_stop = false;
    Q_EMIT controlsEnabledChanged(false);
    clearLastFailure(request);
    m_directory.run = beginRun();
    m_reporter = std::make_unique<DirectoryReporter>(
        m_directory.run, request.profile, request.filesToConvert, request.record, m_vidPipe);
    DirectoryReporter* reporter = m_reporter.get();
    // Explicitly queued: each report is taken on the GUI thread, in the order of the steps.
    const auto queued = Qt::QueuedConnection;
    connect(reporter, &DirectoryReporter::probeStarted, this, &ConversionController::probeStarted,
            queued);
    connect(reporter, &DirectoryReporter::statusTextChanged, this,
            &ConversionController::statusTextChanged, queued);
    connect(reporter, &DirectoryReporter::fileShown, this, &ConversionController::fileShown,
            queued);
    connect(reporter, &DirectoryReporter::previewShown, this, &ConversionController::previewShown,
            queued);
    connect(reporter, &DirectoryReporter::recordChanged, this, &ConversionController::recordChanged,
            queued);
    connect(reporter, &DirectoryReporter::gainChanged, this, &ConversionController::gainChanged,
            queued);
    connect(reporter, &DirectoryReporter::progressReported, this,
            &ConversionController::onProgressReported, queued);
    connect(reporter, &DirectoryReporter::fileFinished, this,
            &ConversionController::onDirectoryFileEnded, queued);
    connect(reporter, &DirectoryReporter::directoryFinished, this,
            &ConversionController::directoryFinished, queued);
    connect(reporter, &DirectoryReporter::runFinished, this,
            &ConversionController::onDirectoryEnded, queued);
    m_runner = std::make_unique<batch::BatchRunner>(FFMPEG_BIN, request.profile, items, *reporter,
                                                    m_vidPipe);
    m_runner->start();
}

void ConversionController::onDirectoryFileEnded(const DirectoryFileEnd& end) {
    const batch::FileStatus& status = end.status;
    if (status.state == batch::FileState::Cancelled) {
        // Its partial output stays: the end text names it, as a single file's does.
        if (status.outputBegun && !status.output.isEmpty())
            m_directory.stopped << fileNameOf(status.output);
        return;
    }
    if (end.outcome) {
        reportOutcome(end.input, *end.outcome, false);
        if (end.outcome->finished() && !end.outcome->note.isEmpty())
            m_directory.endedEarly << pathBelow(m_directory.directory, end.input);
        Q_EMIT fileConverted(end.input, status.output, *end.outcome);
    }
    // Passed over or without a job, a file is not converted either.
    if (status.state != batch::FileState::Converted)
        m_directory.failed << pathBelow(m_directory.directory, end.input);
}

void ConversionController::onDirectoryEnded(bool cancelled, int files, int converted) {
    QString endText =
        QStringLiteral("%1 %2 of %3 %4")
            .arg(cancelled ? QStringLiteral("Cancelled: converted") : QStringLiteral("Converted"))
            .arg(converted)
            .arg(files)
            .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    if (!m_directory.failed.isEmpty())
        endText += QStringLiteral("; failed: ") + someNames(m_directory.failed);
    if (!m_directory.stopped.isEmpty())
        endText += QStringLiteral("; ") + someNames(m_directory.stopped) +
                   QStringLiteral(" kept as it was when stopped");
    if (!m_directory.endedEarly.isEmpty())
        endText += QStringLiteral("; the input ends early: ") + someNames(m_directory.endedEarly);
    if (!m_runner)
        return;
    m_runner->wait();
    m_runner.reset();
    m_reporter.reset();
    Q_EMIT controlsEnabledChanged(true);
    conversionEnded(endText);
}

DirectoryReporter::DirectoryReporter(quint64 run, const ProfileSnapshot& profile,
                                     const QStringList& files, const CurrentVideoRecord& record,
                                     ProcessSlot& slot)
    : m_run(run),
      m_profile(profile),
      m_files(files),
      m_format(profile.outputFormat),
      m_slot(slot),
      m_record(record) {
}

void DirectoryReporter::fileProbing(int) {
    Q_EMIT probeStarted();
}

void DirectoryReporter::fileProbed(int, const MediaProbe::ProbeReport& report) {
    // The first pass refreshes nothing; a file it cannot read says so, as the probe does.
    if (!report.statusText.isEmpty())
        Q_EMIT statusTextChanged(report.statusText);
}

void DirectoryReporter::firstPassEnded(double totalSeconds) {
    diag(QStringLiteral("Total seconds: %1").arg(totalSeconds));
    m_totalTime = totalSeconds;
    // Every input is protected, not only a file's own: an output may name a file that waits
    // for its turn.
    m_inputs.emplace(m_files);
}

QString DirectoryReporter::fileStarting(int index, const MediaProbe::ProbeReport& report,
                                        const CurrentVideoRecord& record, const QString& output) {
    const QString file = m_files.value(index);
    // What the probe shows: the file's length on the record as it was, or the reset record of
    // a rejected file; the derived values follow afterwards, as reloadVideoSettings does.
    CurrentVideoRecord shown = record;
    if (report.resetsRecord()) {
        // The reset's diagnostic lines, as initVideoData prints them.
        CurrentVideoRecord reset;
        for (const QString& line : resetVideoRecord(reset, m_profile))
            diag(line);
    } else {
        shown = m_record;
        shown.inputFile = record.inputFile;
        shown.durationString = record.durationString;
        shown.durationSeconds = record.durationSeconds;
    }
    Q_EMIT fileShown(shown, report.statusText);
    showPreview(shown);

    CurrentVideoRecord current = record;
    current.accumTime = m_accumTime;
    current.totalTime = m_totalTime;
    current.outputFile = output;
    current.volumeAdjust = 0.0;
    m_record = current;
    Q_EMIT recordChanged(current);
    diag(QStringLiteral("Output file: ") + output);

    if (m_inputs && m_inputs->protects(output)) {
        diag(QStringLiteral("Skipped %1: its output %2 would write over an input file")
                 .arg(file, output));
        m_skipped.insert(index);
        return QStringLiteral("its output would write over an input file");
    }
    return QString();
}

void DirectoryReporter::showPreview(const CurrentVideoRecord& record) {
    if (!(record.durationSeconds > 0.0))
        return;
    const std::optional<PreviewCommand> command =
        previewCommand(FFMPEG_BIN, m_profile.videoWindowOption, m_profile.outputWidth,
                       m_profile.outputHeight, record.durationSeconds, record.inputFile);
    if (!command)
        return;
    const int width = command->size.width();
    const int height = command->size.height();
    // Held where Cancel and quit reach it, as every run of the conversion.
    const PreviewGrab grab =
        grabPreviewFrame(command->args, width, height, record.inputFile, &m_slot);
    if (grab.status == PreviewGrab::Status::Grabbed)
        Q_EMIT previewShown(ppmHeader(width, height) + grab.rgb);
    else if (grab.status == PreviewGrab::Status::Failed && !grab.problem.isEmpty())
        diag(QStringLiteral("Preview frame: %1; the picture stays").arg(grab.problem));
}

void DirectoryReporter::gainMeasured(int, const conversion::GainMeasurement& gain) {
    if (!gain.started)
        diag(QStringLiteral("Cannot start FFmpeg: ") + gain.error);
    m_record.volumeAdjust = gain.gainDb;
    Q_EMIT gainChanged(gain.gainDb);
}

void DirectoryReporter::progress(double value) {
    Q_EMIT progressReported(m_run, value);
}

void DirectoryReporter::fileEnded(int index, const batch::FileStatus& status,
                                  const std::optional<conversion::JobOutcome>& outcome) {
    const QString file = m_files.value(index);
    DirectoryFileEnd end;
    end.input = file;
    end.status = status;
    end.outcome = outcome;
    end.skipped = m_skipped.contains(index);
    if (status.state != batch::FileState::Cancelled) {
        if (outcome)
            logOutcome(file, *outcome);
        else if (!end.skipped)
            diag(QStringLiteral("No job for output format %1: %2 not converted")
                     .arg(m_format)
                     .arg(file));
    }
    Q_EMIT fileFinished(end);
    if (status.state == batch::FileState::Cancelled)
        return;
    m_accumTime += status.durationSeconds;
    m_record.accumTime = m_accumTime;
    // Between two files the bar stands at the share done: the next file's probe and peak
    // measurement give no value of their own.
    if (m_totalTime > 0.0)
        Q_EMIT progressReported(m_run, 100.0 * m_accumTime / m_totalTime);
}

void DirectoryReporter::runEnded(const batch::RunSnapshot& snapshot) {
    if (snapshot.cancelled) {
        diag(QStringLiteral("Directory conversion cancelled"));
        // Shown after quit's stop; after Cancel, which has shown its own 0, it is dropped.
        Q_EMIT progressReported(m_run, 0.0);
    } else {
        // The end steps, once for the whole run: only now is the bar's 100 the end.
        Q_EMIT progressReported(m_run, 100.0);
        QThread::msleep(ulong(conversion::endStepsPauseMs(m_format)));
        Q_EMIT progressReported(m_run, 0.0);
        Q_EMIT directoryFinished();
        diag(QStringLiteral("Directory conversion done"));
    }
    Q_EMIT runFinished(snapshot.cancelled, int(snapshot.files.size()),
                       snapshot.countOf(batch::FileState::Converted));
}

void ConversionController::onCancelConvert() {
    // A directory conversion is between two runs at times (a probe's end, the pause after a
    // file); Cancel reaches it then too.
    if (m_vidPipe.isEmpty() && !m_runner)
        return;
    // The question waits for the user while the conversion goes on; its end closes it.
    const quint64 run = m_lastRun;
    m_asking = true;
    const bool yes = m_prompts.askYesNo(nullptr, QStringLiteral("Confirm Cancel"),
                                        QStringLiteral("Cancel video convert?"));
    m_asking = false;
    // The conversion asked about has ended meanwhile (its end closed the question, or came
    // together with the answer): there is nothing left to stop, and the status line says how
    // it ended.
    if (!yes || run != m_lastRun || m_shownRun != run || !conversionRunning())
        return;
    // The worker's next step sees it.
    m_stop = true;
    // Neither waits for FFmpeg here: its run's own end, on the worker, waits for it. A
    // directory conversion stops with the file that runs now, whichever it is.
    bool ended = true;
    if (m_runner)
        m_runner->cancelWithoutWaiting();
    else
        ended = m_vidPipe.endHeld();
    if (ended) {
        // Whatever value of the run is still on its way is not shown after this 0.
        m_shownRun = 0;
        Q_EMIT progressChanged(0.0);
    }
}
