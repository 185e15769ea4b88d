// Source selection's logic: what to convert (the open dialog, drops on the preview area, the
// directory dialog and scan), the video loader and the preview frame with the video info
// refresh. What it shows goes to its preview area, a widget of its own (source/SourcePreview.h:
// the canvas or the file list, the "No Video Selected!" button, the loading notice).
//
// The probe, the preview grab and the directory scan run on one lane (common/Lane.h), one at a
// time, over copies of the profile, the record and the directory; the GUI thread applies what
// comes back. The latest request wins: a newer load, directory step or preview ends the running
// one early (its FFmpeg through its slot, a scan at its next name), a request that waits is
// replaced by a newer one, and a result for a superseded request is dropped.
#pragma once

#include "common/DirectoryScan.h"
#include "common/FfmpegProcess.h"
#include "common/Lane.h"
#include "ffmpeg/MediaProbe.h"
#include "profile/ConverterState.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Prompts;
class SourcePreview;
class QWidget;

class SourceSelection : public QObject {
    Q_OBJECT

public:
    // Builds the preview area for the converter tab to place; `dialogParent` carries the
    // dialogs.
    SourceSelection(ConverterState& state, Prompts& prompts, QWidget* dialogParent,
                    QObject* parent = nullptr);
    // stop(), and waits for the lane.
    ~SourceSelection() override;

    QWidget* previewArea() const;

    // ---- choosing the source ----
    void onOpen();
    // `dropData` is the dropped paths in list notation (a path with spaces in braces, several
    // paths joined by spaces).
    void onDrop(const QString& dropData);
    void onOpenDirectory();
    void setBatchDirectoryConvert();
    void showBatchDirectoryList();
    void showVideoThumbnail();
    // True while the file list stands in place of the canvas.
    bool directoryListShown() const;

    // ---- the video info and the preview ----
    // Length, size estimate, progress 0 and a preview request.
    void displayVidData();
    // A preview grab of the record's video for the profile as it stands, when the record holds
    // a positive duration; without one the canvas keeps its picture.
    void displayPreviewFrame();
    // The splash of an appearance ("Light" in any case: the light one) as the canvas's picture,
    // drawn unscaled at its top-left corner.
    void drawSplash(const QString& appearanceText);
    // True while the canvas shows a preview frame, not a splash.
    bool previewShown() const;
    QString getScaleCommand(int width, int height) const;
    // A preview frame grabbed elsewhere (a directory conversion's file), as a PPM image: it
    // supersedes the preview requests before it. An image that cannot be built leaves the
    // picture.
    void showPreviewImage(const QByteArray& ppm);

    // Enables or disables the "No Video Selected!" button, drops and the three handlers above.
    void setControlsEnabled(bool enabled);
    // Quit: nothing waiting starts any more, and what runs is ended early (the FFmpeg of a
    // probe or a grab, a directory scan); no result is applied after it.
    void stop();
    // Waits for the work that runs to end (quit).
    void waitForLoader();

    // True while a load runs or waits (GUI thread).
    bool videoLoading() const;
    // True while a directory step's scan runs or waits: the list of files is still to come.
    bool directoryScanning() const;
    // True while a load, a directory scan or a preview grab runs or waits.
    bool busy() const;

    QString batchDirectory() const { return m_batchDirectory; }
    QStringList filesToConvert() const { return m_filesToConvert; }
    QStringList filesToConvertVar() const { return m_filesToConvertVar; }
    QString loaderFilename() const { return m_loaderFilename; }
    QString dndevent() const { return m_dndevent; }
    // The one picture the canvas shows: the splash or the latest preview frame.
    QImage image() const { return m_image; }

Q_SIGNALS:
    // The probe's status text (empty: none) for the status line.
    void statusTextChanged(const QString& text);
    // The length and the size estimate as the "Video Info" group shows them.
    void videoInfoChanged(const QString& length, const QString& size);
    void progressChanged(double value);
    // "Convert Video" or "Convert Directory".
    void convertTextChanged(const QString& text);
    // The shown video has no measured gain: another video (or none) replaced the one whose
    // conversion measured it.
    void gainCleared();
    // A load's result is on screen (also a failed probe's).
    void videoLoaded();
    // The latest preview request has ended: its picture is drawn, or it failed.
    void previewSettled();

private:
    // The kinds of the lane's requests.
    enum Kind { LoadKind, PreviewKind, DirectoryKind };
    struct Job {
        enum Kind { Load, Preview } kind = Load;
        quint64 previewRequest = 0;
        QString fileName;       // Load: the video; Preview: the record's file
        bool fromDrop = false;  // Load: `data` is the drop's data, not the dialog's path
        QString data;
        QString note;  // Load: what the status line says of the drop before the load's verdict
        ProfileSnapshot profile;  // Load
        QStringList args;         // Preview
        int width = 0;
        int height = 0;
    };
    struct JobResult {
        Job job;
        MediaProbe::ProbeReport report;  // Load
        bool probed = false;
        std::optional<QImage> picture;
        QString problem;  // why there is no picture (empty: stopped or no grab)
        bool stopped = false;
    };
    static JobResult runJob(const Job& job, ProcessSlot& slot);
    // runJob, with an exception told as the result's problem.
    static JobResult runGuarded(const Job& job, ProcessSlot& slot);

    // The load of the dialog's choice (loaderFilename) or of the drop (dndevent), as the lane's
    // worker is to run it now.
    Job loadVideoThumbnailThreadOpen();
    Job loadVideoThumbnailThreadDND();

    enum class Step { OpenedVideo, DroppedVideo };
    void requestVideoLoad(Step kind, const QString& data, const QString& note = QString());
    // What a load needs, as it stands when it starts; the probe shows the picture view.
    void prepareLoad(Job& job);
    void requestPreview(const Job& job);
    // A preview that runs or waits is superseded (not a load or a directory step).
    void supersedePreview();
    void onLaneEnded();
    // A load or a directory step runs or waits.
    bool sourcePending() const;
    void applyLoad(const JobResult& result);
    void applyPreview(const JobResult& result);
    void showPicture(const QImage& frame);
    void showLoadingNotice();
    void removeLoadingNotice();
    void setFilesToConvertVar(const QStringList& lines);
    // The directory step of `directory` (empty: single-file mode): what shows at once, the scan
    // on the lane, then the list and the reset record.
    void showDirectoryStep(const QString& directory);
    void applyDirectoryStep(const QString& directory, const VideoScan& scan);

    ConverterState& m_state;
    Prompts& m_prompts;
    QWidget* m_dialogParent;

    // The preview area; the converter tab's grid owns it once placed.
    SourcePreview* PreviewFrame = nullptr;

    QString m_batchDirectory;
    QStringList m_filesToConvert;
    QStringList m_filesToConvertVar;
    QString m_loaderFilename;
    QString m_dndevent;
    QString m_loadNote;  // the drop's note of the load that starts
    QImage m_image;
    QString m_splashAppearance = QStringLiteral("Light");
    bool m_enabled = true;
    bool m_stopped = false;

    // Every preview request has a number, also one that grabs nothing: a load that ends sees
    // whether the profile changed while it ran.
    quint64 m_previewRequest = 0;
    // The loads, the previews and the directory scans: a load or a directory step supersedes
    // everything before it, a preview the previews.
    Lane m_lane;
};
