// The main window object. It owns all of the program's state for the life of the process: the
// output profile, the current-video record, the running conversion's FFmpeg process, the batch
// directory and its files and the converter tab's widgets; the device tab is a part of its own.
//
// Each subsystem's handlers are defined in that subsystem's folder:
//   app/VidletConverter.cpp     start-up, window build, quit, help
//   app/ConverterTab.cpp        converter tab layout, option lists, "No video selected!" dialog
//   app/Theme.cpp               theme following
//   app/ToolTips.cpp            the tooltips of both tabs
//   profile/RecordActions.cpp   current-video record reset and recomputation
//   profile/SettingsActions.cpp settings file export and import
//   ffmpeg/VideoInfo.cpp        media probe, scale filter
//   convert/ConversionController the conversion controller, a part of its own
//   source/SourceSelection.cpp  open, drop, directory scan, video loader
//   source/Preview.cpp          video info refresh and preview frame
//   device/DeviceTab.h          the device tab, a part of its own, with its link
//
// Threads: the video loader never touches widgets. Every widget change it causes goes through
// runOnGui(), which queues it to the GUI thread. The conversion controller's signals reach the
// GUI thread queued.
#pragma once

#include "app/Appearance.h"
#include "common/Prompts.h"
#include "common/SerialPorts.h"
#include "ffmpeg/FfmpegProcess.h"
#include "profile/VideoOutputSettings.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ConversionController;
struct ConversionRequest;
class CreateToolTip;
class DeviceTab;
class PreviewArea;
class PreviewCanvas;

class QCheckBox;
class QComboBox;
class QDialog;
class QEvent;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QStringListModel;
class QTabWidget;

// What the window is given instead of reaching for it: dialogs, the serial-port enumeration
// and the OS appearance. Production passes the real ones, tests their fakes.
struct VidletServices {
    std::unique_ptr<Prompts> prompts;
    std::unique_ptr<AppearanceReader> appearance;
    std::unique_ptr<PortEnumerator> ports;
    // Leaves the event loop at the end of the quit handler. Defaults to
    // QCoreApplication::exit(0); main() ends the process once the loop has returned.
    std::function<void()> leaveEventLoop;

    static VidletServices system();
};

class VidletConverter : public QWidget {
    Q_OBJECT

public:
    // Builds the whole window inside `parent`, the root window, before it returns.
    VidletConverter(QWidget* parent, VidletServices services);
    ~VidletConverter() override;

    // Runs `f` on the GUI thread: at once when called there, otherwise queued.
    template <class F>
    void runOnGui(F&& f) {
        if (QThread::currentThread() == thread())
            f();
        else
            QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }

    Prompts& prompts() const { return *m_services.prompts; }
    AppearanceReader& appearance() const { return *m_services.appearance; }
    PortEnumerator& portEnumerator() const { return *m_services.ports; }

    // ---- start-up, quit and help (app/VidletConverter.cpp) ----
    void initUI();
    void onQuit();
    void onWindowClose();
    void onOpenHelpFile();
    // The folder that Open Video, Open Directory, Import Settings, Export Settings and the
    // output directory chooser open in: the last one chosen in any of them during this run, at
    // first the home folder. `chosen` is a file's path, or a directory with isDirectory.
    QString dialogFolder() const { return m_dialogFolder; }
    void rememberDialogFolder(const QString& chosen, bool isDirectory);
    // Waits for a video load that is still running; main() calls it before the process ends.
    void waitForLoader();

    // ---- converter tab (app/ConverterTab.cpp) ----
    void buildConverterTab();
    void OnOutputFormatChange();
    void OnTVTypeChange();
    void OnScalingTypeChange();
    void openPage();
    void showNoVideoWarning();
    // Shows progressBarVar on the progress bar (GUI thread).
    void showProgress();
    // Loads the splash of an appearance ("Light" in any case: the light one; any other text:
    // the dark one), makes it `image` and draws it unscaled at the canvas's top-left corner.
    // GUI thread; the window build draws the first one, the theme change the later ones.
    void drawSplash(const QString& appearanceText);
    // Enables or disables what changes the source or the profile: both open buttons, the
    // "No Video Selected!" button, Ctrl+O, drops, the three lists, "Normalize", the convert
    // button and "Import Settings". Cancel, Export and Help stay usable.
    void setConverterControlsEnabled(bool enabled);
    // After an import: the three lists show the profile's codes (those in their tables), set
    // without running their handlers, and the MP4 notice and rows follow the format. Vidlet
    // Builder with MP4 is refused as in the lists: the warning, and the format falls back to
    // AVI in the profile too.
    void showProfileInLists();

private:
    // Places the MP4 notice and the two groups below it for the format list's choice.
    void placeFormatRows();
    // The Vidlet Builder / MP4 warning; the format list falls back to ".AVI".
    void warnBuilderMp4();
    QString m_dialogFolder;
    bool m_converterControlsEnabled = true;

public:
    // ---- theme following (app/Theme.cpp) ----
    // Switches the widget theme to its light or dark variant for the appearance text.
    void applyThemeVariant(const QString& appearance);
    void onThemeChanged(const QString& theme);
    void darkDetectPollLoop();

    // ---- tooltips (app/ToolTips.cpp) ----
    void attachToolTips();

    // ---- output profile and current-video record (profile/RecordActions.cpp) ----
    void initVideoData();
    void reloadVideoSettings();
    // The profile refresh run after every change of an option code.
    void refreshProfile();

    // ---- settings file (profile/SettingsActions.cpp) ----
    void onExportFormatSettings();
    void onOpenFormatSettings();

private:
    // An import's outcome on the status line; an empty text clears an earlier one (and only
    // that: a probe's status stays).
    void showImportStatus(const QString& text);
    QString m_importStatus;

public:
    // ---- FFmpeg: probe, scale filter (ffmpeg/VideoInfo.cpp) ----
    QString getScaleCommand(int width, int height) const;
    // Safe from any thread; widget effects are handed to the GUI thread.
    void setVideoInfo(const QString& fileName, bool init = true);
    // The probe's status text on inputNameField (GUI thread; nothing while the label is absent).
    void showProbeStatus(const QString& text);

    // ---- conversion (convert/ConversionController.h) ----
    // The convert and cancel buttons call it; its signals reach the progress bar, the status
    // line, the gain label, the record and the converter tab. Built with the converter tab.
    ConversionController* conversion = nullptr;

private:
    void wireConversion();
    // What a conversion starts from, copied when Convert is clicked.
    ConversionRequest conversionRequest() const;
    std::unique_ptr<Prompts> m_conversionPrompts;

public:
    // ---- source selection (source/SourceSelection.cpp) ----
    void onOpen();
    // The drop handler; `dropData` is the dropped paths in list notation (a path with spaces
    // in braces, several paths joined by spaces).
    void onDrop(const QString& dropData);
    void onOpenDirectory();
    void setBatchDirectoryConvert();
    void showBatchDirectoryList();
    void showVideoThumbnail();
    void loadVideoThumbnailThreadOpen();
    void loadVideoThumbnailThreadDND();
    // True while a video load runs or waits for the running one (GUI thread).
    bool videoLoading() const { return m_loaderThread != nullptr; }

private:
    // One load runs at a time. What is asked for while it runs waits: a video to load or a
    // directory step. Only the latest waiting request is kept.
    struct SourceStep {
        enum Kind { OpenedVideo, DroppedVideo, DirectoryStep } kind = OpenedVideo;
        QString data;  // the dialog's path, the drop data or the batch directory
    };
    void requestVideoLoad(SourceStep::Kind kind, const QString& data);
    void startVideoLoader(const SourceStep& step);
    void onLoaderFinished();
    void runLoaderSteps(const QString& fileName);
    void showLoadingNotice();
    void removeLoadingNotice();
    void setFilesToConvertVar(const QStringList& lines);
    std::optional<SourceStep> m_waitingStep;

public:
    // ---- video info and preview (source/Preview.cpp) ----
    void displayVidData();
    void displayPreviewFrame();

    // The value shown by the progress bar, 0 to 100 with fractions. Settable from any thread.
    double progressBarVar() const { return m_progress.load(); }
    void setProgressBarVar(double value);

    // ---- state (owned here, see the Parts of each subsystem) ----
    VideoOutputSettingsClass VideoOutputSettings;
    CurrentVideo video;  // the current-video record, guarded for the loader
    QWidget* parent = nullptr;

    QString batchDirectory;
    QStringList filesToConvert;
    QStringList filesToConvertVar;
    QString loaderFilename;
    QString dndevent;  // the data text of the last video drop
    QString currentTheme;
    QImage image;  // the one picture the canvas shows

    // ---- widgets ----
    QTabWidget* notebook = nullptr;
    QWidget* notebookFrame1 = nullptr;
    QWidget* notebookFrame2 = nullptr;

    // converter tab
    QGridLayout* converterGrid = nullptr;
    QFrame* openFileFrame = nullptr;
    QGroupBox* openButtonsFrame = nullptr;
    QPushButton* openFileButton = nullptr;
    QPushButton* openDirectoryButton = nullptr;
    QGroupBox* radioFrameTVType = nullptr;
    QComboBox* TVCombo = nullptr;
    QGroupBox* radioFrameVid = nullptr;
    QComboBox* ScalingCombo = nullptr;
    PreviewArea* PreviewFrame = nullptr;
    QGridLayout* previewGrid = nullptr;
    PreviewCanvas* PreviewThumbnail = nullptr;
    QPushButton* thumbnailOpenButton = nullptr;
    QListView* PreviewListbox = nullptr;
    QStringListModel* filesToConvertModel = nullptr;
    QScrollBar* ListScrollbar = nullptr;
    QLabel* loadVideoLabel = nullptr;
    QGroupBox* convertFormatFrame = nullptr;
    QComboBox* FormatCombo = nullptr;
    QLabel* formatWarningLabel = nullptr;
    QLabel* formatWarningLabel2 = nullptr;
    QGroupBox* checkboxFrameAudio = nullptr;
    QCheckBox* audioCheckBox = nullptr;
    QLabel* audioBoostStringLabel = nullptr;
    QGroupBox* videoInfoFrame = nullptr;
    QLabel* durationStringLabel = nullptr;
    QLabel* durationStringField = nullptr;
    QLabel* outputSizeLabel = nullptr;
    QLabel* outputSizeField = nullptr;
    QGroupBox* TVConvertFrame = nullptr;
    QPushButton* convertFileButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* openHelpButton = nullptr;
    QPushButton* exportSettingsButton = nullptr;
    QPushButton* importSettingsButton = nullptr;
    QProgressBar* progressbar = nullptr;
    QLabel* inputNameField = nullptr;
    QPointer<QDialog> noVideoDialog;

    // the device tab, built into notebookFrame2
    DeviceTab* deviceTab = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VidletServices m_services;
    std::atomic<double> m_progress{0.0};

    // Threads. The loader is waited for at quit.
    QThread* m_loaderThread = nullptr;
    bool m_quitting = false;
};
