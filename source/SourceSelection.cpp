// Choosing what to convert: the open dialog, drops on the preview area, the directory dialog
// and scan, the switch between picture and file list, and the video loader.
//
// The video loader runs one load at a time on a thread of its own and never touches widgets.
// A load asked for while one runs waits for it; a newer request replaces a waiting one, so the
// latest choice is what ends up shown, and the running load's remaining widget effects are
// dropped once a newer source (a video or a directory) has been chosen. The loading notice
// goes when the last load has ended, however it ended.
#include "app/Diagnostics.h"
#include "app/PreviewWidgets.h"
#include "app/VidletConverter.h"
#include "source/DirectoryScan.h"
#include "source/DropData.h"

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
        this, QString(),
        {QStringLiteral("Video files (*.mp4 *.mov *.mpg *.mpeg *.avi *.gif)"),
         QStringLiteral("All files (*)")});
    if (path.isEmpty())
        return;
    thumbnailOpenButton->hide();
    convertFileButton->setText(QStringLiteral("Convert Video"));
    setProgressBarVar(0);
    requestVideoLoad(false, path);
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
            requestVideoLoad(true, dropData);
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
    batchDirectory = prompts().existingDirectory(this, QStringLiteral("Choose Input Directory"));
    diag(QStringLiteral("Set batch directory to ") + batchDirectory);
    setBatchDirectoryConvert();
}

void VidletConverter::setBatchDirectoryConvert() {
    if (!batchDirectory.isEmpty()) {
        // A directory replaces whatever video is loading or waiting to load.
        ++m_sourceGeneration;
        m_pendingLoad.reset();

        thumbnailOpenButton->hide();
        convertFileButton->setText(QStringLiteral("Convert Directory"));
        showBatchDirectoryList();
        setProgressBarVar(0);

        const QString directory = batchDirectory.trimmed();
        filesToConvert = scanVideoFiles(directory, [](const QString& name) { diag(name); });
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
    runVideoEffect([this] {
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

void VidletConverter::requestVideoLoad(bool fromDrop, const QString& data) {
    ++m_sourceGeneration;
    showLoadingNotice();
    if (m_loaderThread) {
        m_pendingLoad = LoadRequest{fromDrop, data};
        return;
    }
    startVideoLoader(LoadRequest{fromDrop, data});
}

void VidletConverter::startVideoLoader(const LoadRequest& request) {
    // Written here, before the thread starts, and never while a loader runs.
    if (request.fromDrop)
        dndevent = request.data;
    else
        loaderFilename = request.data;
    m_loaderGeneration = m_sourceGeneration.load();
    const bool fromDrop = request.fromDrop;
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
    if (m_pendingLoad && !m_quitting) {
        const LoadRequest next = *m_pendingLoad;
        m_pendingLoad.reset();
        startVideoLoader(next);
        return;
    }
    m_pendingLoad.reset();
    removeLoadingNotice();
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
