// Choosing what to convert: the open dialog, drops on the preview area, the directory dialog
// and scan, the switch between picture and file list, and the video loader.
//
// The video loader runs one load at a time on a thread of its own and never touches widgets.
// What the user chooses while a load runs waits for it: another video, or a directory step
// (the list and the reset would otherwise be covered by the load's last effects). A newer
// choice replaces a waiting one, so the latest choice is what ends up shown. The loading notice
// goes when the last load has ended, however it ended.
#include "app/VidletConverter.h"
#include "common/Diagnostics.h"
#include "source/DirectoryScan.h"
#include "source/DropData.h"
#include "source/PreviewWidgets.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>

#include <exception>

namespace {
// Puts a widget into a cell of a grid, taking it out of any cell it held there before.
void place(QGridLayout* grid, QWidget* widget, int row, int column, Qt::Alignment align = {}) {
    grid->removeWidget(widget);
    grid->addWidget(widget, row, column, align);
}
}  // namespace

void VidletConverter::onOpen() {
    if (!m_converterControlsEnabled)
        return;
    batchDirectory.clear();
    const QString path = prompts().openFileName(
        this, QString(), dialogFolder(),
        {QStringLiteral("Video files (*.mp4 *.mov *.mpg *.mpeg *.avi *.gif)"),
         QStringLiteral("All files (*)")});
    if (path.isEmpty())
        return;
    rememberDialogFolder(path, false);
    thumbnailOpenButton->hide();
    convertFileButton->setText(QStringLiteral("Convert Video"));
    setProgressBarVar(0);
    requestVideoLoad(SourceStep::OpenedVideo, path);
}

void VidletConverter::onDrop(const QString& dropData) {
    if (!m_converterControlsEnabled)
        return;
    diag(QStringLiteral("File dropped! ") + dropData);
    const QString path = dropPath(dropData);
    switch (classifyDrop(path)) {
        case DropKind::Video:
            batchDirectory.clear();
            thumbnailOpenButton->hide();
            convertFileButton->setText(QStringLiteral("Convert Video"));
            setProgressBarVar(0);
            requestVideoLoad(SourceStep::DroppedVideo, dropData);
            break;
        case DropKind::Directory:
            if (prompts().askYesNo(this, QStringLiteral("Open Directory"),
                                   QStringLiteral("Open '") + dropData + QStringLiteral("'?"))) {
                batchDirectory = path;
                diag(QStringLiteral("Set batch directory to ") + batchDirectory);
                setBatchDirectoryConvert();
            }
            break;
        case DropKind::Ignored:
            break;
    }
}

void VidletConverter::onOpenDirectory() {
    if (!m_converterControlsEnabled)
        return;
    batchDirectory.clear();
    batchDirectory =
        prompts().existingDirectory(this, QStringLiteral("Choose Input Directory"), dialogFolder());
    rememberDialogFolder(batchDirectory, true);
    diag(QStringLiteral("Set batch directory to ") + batchDirectory);
    setBatchDirectoryConvert();
}

void VidletConverter::setBatchDirectoryConvert() {
    if (m_loaderThread) {
        // Runs when the load has ended. Until then there is no list of the old directory to
        // convert by mistake.
        m_waitingStep = SourceStep{SourceStep::DirectoryStep, batchDirectory};
        if (!batchDirectory.isEmpty())
            filesToConvert.clear();
        return;
    }
    if (!batchDirectory.isEmpty()) {
        thumbnailOpenButton->hide();
        convertFileButton->setText(QStringLiteral("Convert Directory"));
        showBatchDirectoryList();
        setProgressBarVar(0);

        const QString directory = batchDirectory.trimmed();
        const VideoScan scan = scanVideoTree(directory, [](const QString& name) { diag(name); });
        filesToConvert = scan.files;
        for (const ScanProblem& problem : scan.problems)
            diag(QStringLiteral("Not listed: %1: %2").arg(problem.path, problem.reason));
        QStringList names;
        names.reserve(filesToConvert.size());
        for (const QString& file : filesToConvert)
            names.push_back(QFileInfo(file).fileName());
        if (names.isEmpty())
            names.push_back(QStringLiteral("No videos in directory!"));
        setFilesToConvertVar(names);
    }
    initVideoData();
    displayVidData();
}

void VidletConverter::setFilesToConvertVar(const QStringList& lines) {
    filesToConvertVar = lines;
    filesToConvertModel->setStringList(filesToConvertVar);
}

void VidletConverter::showBatchDirectoryList() {
    runOnGui([this] {
        previewGrid->removeWidget(PreviewThumbnail);
        PreviewThumbnail->hide();
        previewGrid->setColumnStretch(0, 1);
        previewGrid->setRowStretch(1, 1);
        place(previewGrid, PreviewListbox, 1, 0);
        place(previewGrid, ListScrollbar, 1, 1);
        PreviewListbox->show();
        ListScrollbar->show();
        if (loadVideoLabel)
            loadVideoLabel->raise();
    });
}

void VidletConverter::showVideoThumbnail() {
    // The probe calls this from the video loader too.
    runOnGui([this] {
        previewGrid->removeWidget(PreviewListbox);
        previewGrid->removeWidget(ListScrollbar);
        PreviewListbox->hide();
        ListScrollbar->hide();
        place(previewGrid, PreviewThumbnail, 1, 0);
        PreviewThumbnail->show();
        if (loadVideoLabel)
            loadVideoLabel->raise();
    });
}

void VidletConverter::loadVideoThumbnailThreadOpen() {
    runLoaderSteps(loaderFilename);
}

void VidletConverter::loadVideoThumbnailThreadDND() {
    runLoaderSteps(dropPath(dndevent));
}

void VidletConverter::runLoaderSteps(const QString& fileName) {
    // The probe shows the picture view, fills the record or shows its status text.
    setVideoInfo(fileName);
    VideoOutputSettings.calculateVideoData();
    reloadVideoSettings();
    displayVidData();
    diag(QStringLiteral("Video loaded: %1 (%2)").arg(fileName, video.snapshot().durationString));
    // The notice is removed when the thread has ended (onLoaderFinished), so that it goes
    // also when a step above failed.
}

void VidletConverter::requestVideoLoad(SourceStep::Kind kind, const QString& data) {
    showLoadingNotice();
    if (m_loaderThread) {
        m_waitingStep = SourceStep{kind, data};
        return;
    }
    startVideoLoader(SourceStep{kind, data});
}

void VidletConverter::startVideoLoader(const SourceStep& step) {
    // Written here, before the thread starts, and never while a loader runs.
    const bool fromDrop = step.kind == SourceStep::DroppedVideo;
    if (fromDrop)
        dndevent = step.data;
    else
        loaderFilename = step.data;
    QThread* loader = QThread::create([this, fromDrop] {
        try {
            if (fromDrop)
                loadVideoThumbnailThreadDND();
            else
                loadVideoThumbnailThreadOpen();
        } catch (const std::exception& e) {
            diag(QStringLiteral("Video loader failed: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            diag(QStringLiteral("Video loader failed"));
        }
    });
    loader->setObjectName(QStringLiteral("videoLoader"));
    loader->setParent(this);
    // Queued behind every widget effect the load handed to the GUI thread.
    connect(loader, &QThread::finished, this, [this] { onLoaderFinished(); });
    m_loaderThread = loader;
    loader->start();
}

void VidletConverter::onLoaderFinished() {
    if (QThread* done = m_loaderThread) {
        m_loaderThread = nullptr;
        done->wait();
        delete done;
    }
    std::optional<SourceStep> next;
    next.swap(m_waitingStep);
    if (next && !m_quitting && next->kind != SourceStep::DirectoryStep) {
        startVideoLoader(*next);
        return;
    }
    removeLoadingNotice();
    if (next && !m_quitting) {
        // The step as it was asked for; a cancelled dialog since then has emptied the batch
        // directory afterwards, and so it stays.
        const QString now = batchDirectory;
        batchDirectory = next->data;
        setBatchDirectoryConvert();
        batchDirectory = now;
    }
}

void VidletConverter::showLoadingNotice() {
    // One notice, however many loads are asked for: it cannot be left behind by an earlier one.
    if (!loadVideoLabel) {
        loadVideoLabel = new QLabel(QStringLiteral("Loading video..."), PreviewFrame);
        loadVideoLabel->setObjectName(QStringLiteral("loadVideoLabel"));
        loadVideoLabel->setAutoFillBackground(true);
        loadVideoLabel->setContentsMargins(8, 4, 8, 4);
    }
    place(previewGrid, loadVideoLabel, 1, 0, Qt::AlignCenter);
    loadVideoLabel->show();
    loadVideoLabel->raise();
}

void VidletConverter::removeLoadingNotice() {
    if (!loadVideoLabel)
        return;
    previewGrid->removeWidget(loadVideoLabel);
    delete loadVideoLabel;
    loadVideoLabel = nullptr;
}
