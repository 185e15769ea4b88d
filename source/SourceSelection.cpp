// Choosing what to convert: the open dialog, drops on the preview area, the directory dialog
// and scan, when the preview area switches between picture and file list and shows the loading
// notice, and the video loader.
//
// A load supersedes every older load, directory step and preview: their work is ended and what
// they bring is dropped, so the latest choice is what ends up shown. A directory step does the
// same; asked for while a load runs it shows nothing until the load has ended (the list and the
// reset would otherwise be covered by the load's picture). Its scan runs on the lane, so that a
// huge tree never holds up the window. The loading notice goes when the last load has ended,
// however it ended.
#include "source/SourceSelection.h"

#include "common/Diagnostics.h"
#include "common/DirectoryScan.h"
#include "common/DropData.h"
#include "common/Prompts.h"
#include "common/Resources.h"
#include "ffmpeg/PreviewFormat.h"
#include "source/SourcePreview.h"

#include <QFileInfo>

#include <memory>
#include <utility>

SourceSelection::SourceSelection(ConverterState& state, Prompts& prompts, QWidget* dialogParent,
                                 QObject* parent)
    : QObject(parent),
      m_state(state),
      m_prompts(prompts),
      m_dialogParent(dialogParent),
      m_lane(QStringLiteral("sourceLane"), this) {
    m_lane.setOnEnded([this] { onLaneEnded(); });
    // The preview area: twice the profile's output size as it stands now, before the first
    // recompute (the first model's screen), and never resized afterwards.
    PreviewFrame =
        new SourcePreview(QSize(2 * state.profile().outputWidth, 2 * state.profile().outputHeight));
    connect(PreviewFrame, &SourcePreview::openRequested, this, [this] { onOpen(); });
    connect(PreviewFrame, &PreviewArea::dropped, this,
            [this](const QString& dropData) { onDrop(dropData); });
}

SourceSelection::~SourceSelection() {
    stop();
    waitForLoader();
}

QWidget* SourceSelection::previewArea() const {
    return PreviewFrame;
}

void SourceSelection::onOpen() {
    if (!m_enabled)
        return;
    m_batchDirectory.clear();
    // The shared dialog folder (an empty start folder: the frame's prompts fill it in).
    const QString path = m_prompts.openFileName(
        m_dialogParent, QString(), QString(),
        {QStringLiteral("Video files (*.mp4 *.mov *.mpg *.mpeg *.avi *.gif)"),
         QStringLiteral("All files (*)")});
    if (path.isEmpty())
        return;
    PreviewFrame->hideOpenButton();
    Q_EMIT convertTextChanged(QStringLiteral("Convert Video"));
    Q_EMIT progressChanged(0.0);
    requestVideoLoad(Step::OpenedVideo, path);
}

void SourceSelection::onDrop(const QString& dropData) {
    if (!m_enabled)
        return;
    diag(QStringLiteral("File dropped! ") + dropData);
    const QString path = dropPath(dropData);
    const DropKind kind = classifyDrop(path);
    // The rules take the whole drop as one path; the status line says when that is not what
    // the user dropped, or why nothing was opened.
    const QString note = dropNote(dropItems(dropData).size(), kind, pathExtension(path));
    switch (kind) {
        case DropKind::Video:
            m_batchDirectory.clear();
            PreviewFrame->hideOpenButton();
            Q_EMIT convertTextChanged(QStringLiteral("Convert Video"));
            Q_EMIT progressChanged(0.0);
            if (!note.isEmpty())
                Q_EMIT statusTextChanged(note);
            requestVideoLoad(Step::DroppedVideo, dropData, note);
            break;
        case DropKind::Directory:
            if (!note.isEmpty())
                Q_EMIT statusTextChanged(note);
            if (m_prompts.askYesNo(m_dialogParent, QStringLiteral("Open Directory"),
                                   QStringLiteral("Open '") + dropData + QStringLiteral("'?"))) {
                m_batchDirectory = path;
                diag(QStringLiteral("Set batch directory to ") + m_batchDirectory);
                setBatchDirectoryConvert();
            }
            break;
        case DropKind::Ignored:
            Q_EMIT statusTextChanged(note);
            break;
    }
}

void SourceSelection::onOpenDirectory() {
    if (!m_enabled)
        return;
    m_batchDirectory.clear();
    m_batchDirectory = m_prompts.existingDirectory(
        m_dialogParent, QStringLiteral("Choose Input Directory"), QString());
    diag(QStringLiteral("Set batch directory to ") + m_batchDirectory);
    setBatchDirectoryConvert();
}

void SourceSelection::setBatchDirectoryConvert() {
    const QString directory = m_batchDirectory;
    // A load that runs or waits is superseded; the step shows once it has ended. Until then
    // there is no list of the old directory to convert by mistake.
    const bool afterLoad = videoLoading();
    if (directory.isEmpty() && !sourcePending()) {
        applyDirectoryStep(directory, VideoScan{});
        return;
    }
    if (!directory.isEmpty())
        m_filesToConvert.clear();
    if (!afterLoad)
        showDirectoryStep(directory);
    m_lane.request<VideoScan>(
        DirectoryKind,
        [this, directory, afterLoad]() -> Lane::Work<VideoScan> {
            if (afterLoad)
                showDirectoryStep(directory);
            const QString tree = directory.trimmed();
            return [tree](LaneTask& task) {
                return scanVideoTree(
                    tree, [](const QString& name) { diag(name); }, &task.endFlag());
            };
        },
        [this, directory](VideoScan&& scan) { applyDirectoryStep(directory, scan); });
}

void SourceSelection::showDirectoryStep(const QString& directory) {
    if (directory.isEmpty())
        return;
    PreviewFrame->hideOpenButton();
    Q_EMIT convertTextChanged(QStringLiteral("Convert Directory"));
    showBatchDirectoryList();
    Q_EMIT progressChanged(0.0);
    // The last conversion's end is not news about this directory.
    Q_EMIT statusTextChanged(QString());
    // Nothing of the last directory stays listed while this one is scanned.
    setFilesToConvertVar({});
}

void SourceSelection::applyDirectoryStep(const QString& directoryAsked, const VideoScan& scan) {
    if (!directoryAsked.isEmpty()) {
        const QString directory = directoryAsked.trimmed();
        m_filesToConvert = scan.files;
        for (const ScanProblem& problem : scan.problems)
            diag(QStringLiteral("Not listed: %1: %2").arg(problem.path, problem.reason));
        // Shown in the order they are converted, with their sub-folders: two clip.mp4 are two
        // files.
        QStringList names;
        names.reserve(m_filesToConvert.size());
        for (const QString& file : m_filesToConvert)
            names.push_back(pathBelow(directory, file));
        if (names.isEmpty())
            names.push_back(QStringLiteral("No videos in directory!"));
        setFilesToConvertVar(names);
    }
    m_state.onVideoCleared();
    Q_EMIT gainCleared();
    displayVidData();
}

void SourceSelection::setFilesToConvertVar(const QStringList& lines) {
    m_filesToConvertVar = lines;
    PreviewFrame->setList(m_filesToConvertVar);
}

void SourceSelection::showBatchDirectoryList() {
    PreviewFrame->showBatchDirectoryList();
}

void SourceSelection::showVideoThumbnail() {
    PreviewFrame->showVideoThumbnail();
}

bool SourceSelection::directoryListShown() const {
    return PreviewFrame->directoryListShown();
}

void SourceSelection::setControlsEnabled(bool enabled) {
    m_enabled = enabled;
    PreviewFrame->setControlsEnabled(enabled);
}

// ---- the video loader ----

void SourceSelection::requestVideoLoad(Step kind, const QString& data, const QString& note) {
    showLoadingNotice();
    // A newer choice replaces a waiting one and supersedes the running load, directory step or
    // preview: its work ends now and its result is dropped. The load brings its own picture.
    ++m_previewRequest;
    const bool fromDrop = kind == Step::DroppedVideo;
    m_lane.request<JobResult>(
        LoadKind,
        [this, fromDrop, data, note]() -> Lane::Work<JobResult> {
            // Written when the load starts, never while one runs: a choice that was replaced
            // before it started leaves no trace.
            m_loadNote = note;
            Job job;
            if (fromDrop) {
                m_dndevent = data;
                job = loadVideoThumbnailThreadDND();
            } else {
                m_loaderFilename = data;
                job = loadVideoThumbnailThreadOpen();
            }
            return [job](LaneTask& task) { return runGuarded(job, task.slot()); };
        },
        [this](JobResult&& result) { applyLoad(result); });
}

SourceSelection::Job SourceSelection::loadVideoThumbnailThreadOpen() {
    Job job;
    job.kind = Job::Load;
    job.fileName = m_loaderFilename;
    job.note = m_loadNote;
    prepareLoad(job);
    return job;
}

SourceSelection::Job SourceSelection::loadVideoThumbnailThreadDND() {
    Job job;
    job.kind = Job::Load;
    job.fileName = dropPath(m_dndevent);
    job.note = m_loadNote;
    prepareLoad(job);
    return job;
}

void SourceSelection::prepareLoad(Job& job) {
    job.previewRequest = m_previewRequest;
    job.profile = m_state.profile();
    job.args = {FFMPEG_BIN};
    showVideoThumbnail();
}

bool SourceSelection::videoLoading() const {
    return m_lane.pendingKind() == LoadKind || m_lane.runningKind() == LoadKind;
}

bool SourceSelection::directoryScanning() const {
    return m_lane.pendingKind() == DirectoryKind;
}

bool SourceSelection::sourcePending() const {
    return videoLoading() || directoryScanning();
}

bool SourceSelection::busy() const {
    return m_lane.busy();
}

void SourceSelection::requestPreview(const Job& job) {
    m_lane.request<JobResult>(
        PreviewKind,
        [job]() -> Lane::Work<JobResult> {
            return [job](LaneTask& task) { return runGuarded(job, task.slot()); };
        },
        [this](JobResult&& result) { applyPreview(result); });
}

void SourceSelection::supersedePreview() {
    if (m_lane.pendingKind() == PreviewKind)
        m_lane.supersede();
}

SourceSelection::JobResult SourceSelection::runGuarded(const Job& job, ProcessSlot& slot) {
    try {
        return runJob(job, slot);
    } catch (const std::exception& e) {
        JobResult result;
        result.job = job;
        result.problem = QString::fromLocal8Bit(e.what());
        return result;
    } catch (...) {
        JobResult result;
        result.job = job;
        result.problem = QStringLiteral("the worker failed");
        return result;
    }
}

void SourceSelection::onLaneEnded() {
    if (m_stopped)
        return;
    if (m_lane.pendingKind() != LoadKind)
        removeLoadingNotice();
}

void SourceSelection::applyLoad(const JobResult& result) {
    const QString& fileName = result.job.fileName;
    // A file that cannot be converted leaves nothing of the last video on screen or in the
    // record: a Convert then finds no video, as the window shows.
    bool rejected = false;
    if (result.probed) {
        const MediaProbe::ProbeReport& report = result.report;
        rejected = report.resetsRecord();
        if (rejected)
            m_state.onVideoCleared();
        else
            m_state.onVideoLoaded(
                fileName, report.setsDuration()
                              ? std::optional<VideoLength>(
                                    VideoLength{report.durationString, report.durationSeconds})
                              : std::nullopt);
        // A shown video that probed well takes away the last file's status text.
        QString status = report.statusText;
        if (!result.job.note.isEmpty())
            status = status.isEmpty() ? result.job.note
                                      : result.job.note + QStringLiteral(": ") + status;
        Q_EMIT statusTextChanged(status);
        Q_EMIT gainCleared();
    } else if (!result.problem.isEmpty()) {
        diag(QStringLiteral("Video loader failed: ") + result.problem);
        rejected = true;
        m_state.onVideoCleared();
        Q_EMIT gainCleared();
    }
    const CurrentVideoRecord& record = m_state.record();
    if (rejected)
        drawSplash(m_splashAppearance);

    // The video info refresh with the picture the load brought: one grab per load.
    Q_EMIT videoInfoChanged(record.durationString, outputSizeText(record.outputSize));
    Q_EMIT progressChanged(0.0);
    if (record.durationSeconds > 0.0) {
        if (result.job.previewRequest != m_previewRequest) {
            // The profile changed while the load ran: its picture is of the old one.
            displayPreviewFrame();
        } else if (result.picture) {
            showPicture(*result.picture);
        } else if (!result.stopped) {
            // Another file's picture would stay otherwise: the splash shows that there is no
            // picture of this one.
            diag(QStringLiteral("Preview frame: %1; the splash is shown").arg(result.problem));
            drawSplash(m_splashAppearance);
        }
    }
    diag(QStringLiteral("Video loaded: %1 (%2)").arg(fileName, record.durationString));
    Q_EMIT videoLoaded();
}

void SourceSelection::stop() {
    m_stopped = true;
    m_lane.stop();
}

void SourceSelection::waitForLoader() {
    m_lane.wait();
}

void SourceSelection::showLoadingNotice() {
    PreviewFrame->showLoadingNotice();
}

void SourceSelection::removeLoadingNotice() {
    PreviewFrame->removeLoadingNotice();
}
