// The conversion controller: the actions of the convert button (`onConvert`) and of "Cancel"
// (`onCancelConvert`), a single-file conversion's peak measurement and job, and a directory
// conversion on the command-line tool's runner, one file at a time.
//
// It owns no widget and touches no shared state. A conversion starts from a request value (the
// profile, the current-video record, the batch directory and its files, the status text it
// needs), built by the caller from the window's state when Convert is clicked; the controller
// asks nothing back. It runs the blocking work on a worker over that copy, and tells
// what happens through its signals, which the window's frame connects to the progress bar, the
// status line and the rest of the converter tab. Signals emitted on a worker reach the GUI thread
// queued, in the order they were emitted.
//
// Every FFmpeg run of a conversion (a peak measurement, a directory's probes, a job) is held in
// its process slot `vidPipe`, so that Cancel and quit end it at any moment.
//
// Each conversion is a run with a number of its own, and every progress value its worker gives
// carries that number. The values reach the bar on the GUI thread, where a run that was
// cancelled or has ended is known: a value that was on its way when Cancel came is dropped
// there, whatever the threads' timing, instead of showing after Cancel's 0.
//
// How a conversion ended stays on the status line ("Converted clip.rvf", "Cancelled: ...",
// "Converted 4 of 5 files; failed: ...") until the next load, conversion or import.
#pragma once

#include "common/FfmpegProcess.h"
#include "common/Lane.h"
#include "convert/BatchRunner.h"
#include "convert/ConversionJob.h"
#include "convert/FileJob.h"
#include "convert/InputGuard.h"
#include "profile/VideoOutputSettings.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Prompts;

// What a conversion starts from: copies of the window's state when Convert is clicked.
struct ConversionRequest {
    ProfileSnapshot profile;
    CurrentVideoRecord record;
    QString batchDirectory;  // empty: single-file mode
    QStringList filesToConvert;
    bool videoLoading = false;  // a load is still writing the record
    QString statusText;         // what the status line shows
    QString dialogFolder;       // where the output directory chooser opens
};

// A file of a directory conversion has ended, as the runner's thread tells the GUI thread.
struct DirectoryFileEnd {
    QString input;
    batch::FileStatus status;
    std::optional<conversion::JobOutcome> outcome;
    bool skipped = false;  // passed over at its turn: its output would write over an input
};

// The runner's steps of a directory conversion, told on the runner's thread. What has to happen
// there it does over a copy of its own: the guard of the inputs, the preview grab, the pause of
// the end steps and the diagnostic lines in the order the steps come. Everything else reaches
// the controller as queued signals, in that order, so that the controller's members are touched
// on the GUI thread alone.
class DirectoryReporter : public QObject, public batch::RunObserver {
    Q_OBJECT

public:
    DirectoryReporter(quint64 run, const ProfileSnapshot& profile, const QStringList& files,
                      const CurrentVideoRecord& record, ProcessSlot& slot);

    void fileProbing(int index) override;
    void fileProbed(int index, const MediaProbe::ProbeReport& report) override;
    void firstPassEnded(double totalSeconds) override;
    QString fileStarting(int index, const MediaProbe::ProbeReport& report,
                         const CurrentVideoRecord& record, const QString& output) override;
    void gainMeasured(int index, const conversion::GainMeasurement& gain) override;
    void progress(double value) override;
    void fileEnded(int index, const batch::FileStatus& status,
                   const std::optional<conversion::JobOutcome>& outcome) override;
    void runEnded(const batch::RunSnapshot& snapshot) override;

Q_SIGNALS:
    void probeStarted();
    void statusTextChanged(const QString& text);
    void fileShown(const CurrentVideoRecord& record, const QString& statusText);
    void previewShown(const QByteArray& ppm);
    void recordChanged(const CurrentVideoRecord& record);
    void gainChanged(double gainDb);
    void progressReported(quint64 run, double value);
    void fileFinished(const DirectoryFileEnd& end);
    void directoryFinished();
    // The run's end, after every other report: how many files, how many converted.
    void runFinished(bool cancelled, int files, int converted);

private:
    // The preview frame of a directory's file, grabbed on the runner's thread.
    void showPreview(const CurrentVideoRecord& record);

    const quint64 m_run;
    const ProfileSnapshot m_profile;
    const QStringList m_files;
    const int m_format;
    ProcessSlot& m_slot;
    CurrentVideoRecord m_record;  // the record as the conversion leaves it
    std::optional<conversion::InputGuard> m_inputs;
    double m_totalTime = 0.0;
    double m_accumTime = 0.0;
    QSet<int> m_skipped;
};

class ConversionController : public QObject {
    Q_OBJECT

public:
    // `prompts` asks the user (dialogs without a parent of their own: the caller's prompts
    // place them).
    explicit ConversionController(Prompts& prompts, QObject* parent = nullptr);
    ~ConversionController() override;  // ends what still runs and waits for it

    // The convert button's action on the window's state as the request holds it. Returns at
    // once after starting a conversion.
    void onConvert(const ConversionRequest& request);
    // The "Cancel" button's action.
    void onCancelConvert();

    // True while a conversion runs: its worker, its runner or a process in vidPipe.
    bool conversionRunning() const;
    // The FFmpeg run of the running conversion.
    const ProcessSlot& vidPipe() const { return m_vidPipe; }
    // The output directory of the running (or last) directory conversion; emptied when one
    // starts.
    QString batchOutputDirectory() const { return m_batchOutputDirectory; }
    // Quit's part: nothing new starts, and the FFmpeg run held now is ended and waited for.
    void stopConversion();
    // After stopConversion: waits for the conversion's worker to end, which then takes only the
    // rest of a stream that ended and the rename of its output to its own name.
    void waitUntilStopped();

Q_SIGNALS:
    // The progress value as the bar shows it, 0 to 100 with fractions.
    void progressChanged(double value);
    // A value of run `run` as its worker gives it, on the worker's thread. It becomes
    // progressChanged() on the GUI thread only while that run is the running one.
    void progressReported(quint64 run, double value);
    // A text for the status line (empty clears it).
    void statusTextChanged(const QString& text);
    // The normalisation gain in dB for the file being converted: the record's volumeAdjust and
    // the gain label ("%.1f dB").
    void gainChanged(double gainDb);
    // The current-video record as the conversion has set it (times, output file, and in a
    // directory conversion the file's own values).
    void recordChanged(const CurrentVideoRecord& record);
    // A directory conversion probes a file for the whole run's length: the picture view takes
    // the place of the file list.
    void probeStarted();
    // A directory conversion's file is shown as its probe shows it: the picture view, the
    // record, the video info (length, size; the bar keeps the run's share) and the probe's
    // status text; then its preview frame, grabbed on the conversion's worker: a PPM image of
    // twice the profile's size (the picture stays when there is none).
    void fileShown(const CurrentVideoRecord& record, const QString& statusText);
    void previewShown(const QByteArray& ppm);
    // One file's job has ended.
    void fileConverted(const QString& input, const QString& output,
                       const conversion::JobOutcome& outcome);
    // How the conversion ended, for the status line; on the GUI thread, before finished().
    void endTextChanged(const QString& text);
    // The output directory of a directory conversion was chosen.
    void outputDirectoryChosen(const QString& directory);
    // Convert without a loaded video.
    void noVideoSelected();
    // What changes the source or the profile is disabled while a directory conversion runs.
    void controlsEnabledChanged(bool enabled);
    // A directory conversion has converted its last file: the file list again, "Convert
    // Directory", and the video info cleared ("-", "--:--:--").
    void directoryFinished();
    // The conversion has ended, however it ended; conversionRunning() is false from here.
    void finished();

private:
    void convertSingleFile(const ConversionRequest& request);
    void convertDirectory(const ConversionRequest& request);
    // Returns how the job ended, for the status line (empty after a failure: that is told as
    // it happens).
    QString runSingleFile(quint64 run, conversion::JobInput input, int format, bool normalise);
    // What an outcome leaves on the status line (and, for a single file that could not start,
    // the error dialog); its diagnostic line comes from logOutcome, on the thread of the job.
    void reportOutcome(const QString& inputFile, const conversion::JobOutcome& outcome,
                       bool singleFile);
    // A new run's number: its values are shown from now on. GUI thread.
    quint64 beginRun();
    void onProgressReported(quint64 run, double value);
    // The conversion's end on the GUI thread: its text, the question about it closed, finished().
    void conversionEnded(const QString& endText);
    void onWorkerFinished(const QString& endText);
    void onDirectoryFileEnded(const DirectoryFileEnd& end);
    void onDirectoryEnded(bool cancelled, int files, int converted);
    void onRunEnded(const QString& endText);
    void warn(const QString& text);
    void clearLastFailure(const ConversionRequest& request);

    Prompts& m_prompts;
    ProcessSlot m_vidPipe;
    std::atomic<bool> m_stop{false};
    bool m_quitting = false;  // GUI thread
    QString m_batchOutputDirectory;
    // GUI thread: the numbers of the latest run and of the one whose values are shown (0 once
    // it was cancelled or has ended), the last end text shown, and whether "Cancel video
    // convert?" is open.
    quint64 m_lastRun = 0;
    quint64 m_shownRun = 0;
    QString m_endText;
    bool m_asking = false;

    // A directory conversion: its reports (the runner's thread alone uses it), then the runner,
    // which goes first.
    std::unique_ptr<DirectoryReporter> m_reporter;
    std::unique_ptr<batch::BatchRunner> m_runner;

    // What a directory conversion's end text names, gathered on the GUI thread.
    struct DirectoryRun {
        quint64 run = 0;
        QString directory;  // the files' names on the status line are relative to it
        int format = 0;
        QStringList failed;      // relative to the directory, in the run's order
        QStringList endedEarly;  // converted, but shorter than their length promised
        QStringList stopped;     // the outputs a cancel left partial
    };
    DirectoryRun m_directory;

    // A single-file conversion's worker; its value is the end text. Last, so that it goes
    // first.
    Lane m_lane;
};
