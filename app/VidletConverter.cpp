// Start-up, the window build, quit and help.
#include "app/VidletConverter.h"

#include "app/Appearance.h"
#include "app/QtPrompts.h"
#include "common/BuildInfo.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"
#include "common/SerialPorts.h"
#include "convert/ConversionController.h"
#include "device/DeviceTab.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "source/PreviewFormat.h"
#include "source/PreviewWidgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>

VidletServices VidletServices::system() {
    VidletServices s;
    s.prompts = std::make_unique<QtPrompts>();
    s.appearance = std::make_unique<SystemAppearance>();
    s.ports = std::make_unique<SystemPortEnumerator>();
    return s;
}

VidletConverter::VidletConverter(QWidget* parentWindow, VidletServices services)
    : QWidget(parentWindow), m_services(std::move(services)) {
    if (!m_services.prompts)
        m_services.prompts = std::make_unique<QtPrompts>();
    if (!m_services.appearance)
        m_services.appearance = std::make_unique<SystemAppearance>();
    if (!m_services.ports)
        m_services.ports = std::make_unique<SystemPortEnumerator>();
    if (!m_services.leaveEventLoop)
        m_services.leaveEventLoop = [] { QCoreApplication::exit(0); };

    // The profile (a member) exists; the conversion handle starts empty.
    parent = parentWindow;
    // Not the working directory, which is the program's resource folder.
    m_dialogFolder = QDir::homePath();
    initVideoData();
    // The device option values come with the device tab, each 0.
    setProgressBarVar(0);
    batchDirectory.clear();
    filesToConvert.clear();
    initUI();
}

VidletConverter::~VidletConverter() {
    waitForLoader();
    // Ends the running conversion's FFmpeg and waits for its worker, before the widgets go.
    delete conversion;
    conversion = nullptr;
}

void VidletConverter::initUI() {
    // 1. The theme variant that matches the OS appearance.
    applyThemeVariant(appearance().read());

    // 2. Title.
    QWidget* root = parent ? parent : this;
#ifdef Q_OS_WIN
    root->setWindowTitle(QStringLiteral("Vidlet Converter - %1").arg(programVersion()));
#else
    root->setWindowTitle(QStringLiteral("Vidlet Converter"));
#endif

    // 3. The frame fills the root window.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(parent))
        mainWindow->setCentralWidget(this);
    auto* frameGrid = new QGridLayout(this);
    frameGrid->setContentsMargins(0, 0, 0, 0);

    // 4. The tab container and the two tab frames.
    notebook = new QTabWidget(this);
    notebook->setObjectName(QStringLiteral("notebook"));
    notebookFrame1 = new QWidget;
    notebookFrame1->setObjectName(QStringLiteral("notebookFrame1"));
    notebookFrame1->setMinimumSize(400, 400);
    notebookFrame2 = new QWidget;
    notebookFrame2->setObjectName(QStringLiteral("notebookFrame2"));
    notebookFrame2->setMinimumSize(400, 400);

    // 5. The start option codes.
    setStartCodes(VideoOutputSettings);

    // 6. Application-wide shortcuts.
    auto* openShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), root);
    openShortcut->setContext(Qt::ApplicationShortcut);
    connect(openShortcut, &QShortcut::activated, this, [this] { onOpen(); });
    auto* quitShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), root);
    quitShortcut->setContext(Qt::ApplicationShortcut);
    connect(quitShortcut, &QShortcut::activated, this, [this] { onQuit(); });

    // 7. The close button runs the quit handler.
    if (parent)
        parent->installEventFilter(this);

    // 8. The converter tab, and the conversion controller that its convert and cancel
    // buttons drive.
    buildConverterTab();
    wireConversion();

    // 9. The theme applied once, 10. the video info once more.
    onThemeChanged(appearance().read());
    displayVidData();

    // 11. The device tab.
    deviceTab = new DeviceTab(notebookFrame2, prompts(), portEnumerator());

    // 12. The tabs, in this order.
    frameGrid->addWidget(notebook, 1, 1);
    notebook->addTab(notebookFrame1, QStringLiteral("Video Converter"));
    notebook->addTab(notebookFrame2, QStringLiteral("TV Settings"));

    // 13. Tooltips.
    attachToolTips();

    // 14. The two watches, last of all.
    currentTheme.clear();
    darkDetectPollLoop();
    deviceTab->serialDisconnectPollLoop();
}

bool VidletConverter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent && event->type() == QEvent::Close) {
        onWindowClose();
        if (!m_quitting)
            event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VidletConverter::onWindowClose() {
    onQuit();
}

void VidletConverter::onQuit() {
    diag(QStringLiteral("Running quit handler!"));
    m_quitting = true;
    // A running conversion: terminate its FFmpeg and wait for it, and let it start nothing
    // more. The job's own thread closes the pipe it reads once the stream has ended.
    conversion->stopConversion();
    // Prints "TV disconnected!" when there is a link; a serial operation still pending ends.
    deviceTab->closeLink();
    m_services.leaveEventLoop();
}

void VidletConverter::waitForLoader() {
    if (m_loaderThread)
        m_loaderThread->wait();
}

void VidletConverter::rememberDialogFolder(const QString& chosen, bool isDirectory) {
    if (chosen.trimmed().isEmpty())
        return;
    const QFileInfo info(chosen);
    m_dialogFolder = isDirectory ? info.absoluteFilePath() : info.absolutePath();
}

void VidletConverter::onOpenHelpFile() {
    const QString manual = resource_path(QStringLiteral("instruction_manual.pdf"));
#if defined(Q_OS_WIN)
    // The shell opens the file with its associated program and returns at once.
    QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
#elif defined(Q_OS_MACOS)
    QProcess::execute(QStringLiteral("open"), {manual});
#else
    QProcess::execute(QStringLiteral("xdg-open"), {manual});
#endif
}

void VidletConverter::setProgressBarVar(double value) {
    m_progress.store(value);
    runOnGui([this] { showProgress(); });
}

// ---- the conversion controller's wiring ----

namespace {
// The controller's dialogs, placed over the window as the window's own are.
class FramePrompts : public Prompts {
public:
    FramePrompts(Prompts& prompts, QWidget* window) : m_prompts(prompts), m_window(window) {}
    void warning(QWidget* p, const QString& title, const QString& text) override {
        m_prompts.warning(p ? p : m_window, title, text);
    }
    void error(QWidget* p, const QString& title, const QString& text) override {
        m_prompts.error(p ? p : m_window, title, text);
    }
    void information(QWidget* p, const QString& title, const QString& text) override {
        m_prompts.information(p ? p : m_window, title, text);
    }
    bool askYesNo(QWidget* p, const QString& title, const QString& text) override {
        return m_prompts.askYesNo(p ? p : m_window, title, text);
    }
    QString openFileName(QWidget* p, const QString& title, const QString& startFolder,
                         const QStringList& filters) override {
        return m_prompts.openFileName(p ? p : m_window, title, startFolder, filters);
    }
    QString saveFileName(QWidget* p, const QString& title, const QString& startFolder,
                         const QString& initialName, const QString& defaultSuffix,
                         const QStringList& filters) override {
        return m_prompts.saveFileName(p ? p : m_window, title, startFolder, initialName,
                                      defaultSuffix, filters);
    }
    QString existingDirectory(QWidget* p, const QString& title,
                              const QString& startFolder) override {
        return m_prompts.existingDirectory(p ? p : m_window, title, startFolder);
    }

private:
    Prompts& m_prompts;
    QWidget* m_window;
};
}  // namespace

ConversionRequest VidletConverter::conversionRequest() const {
    ConversionRequest request;
    request.profile = VideoOutputSettings.snapshot();
    request.record = video.snapshot();
    request.batchDirectory = batchDirectory;
    request.filesToConvert = filesToConvert;
    request.videoLoading = videoLoading();
    request.statusText = inputNameField ? inputNameField->text() : QString();
    request.dialogFolder = dialogFolder();
    return request;
}

void VidletConverter::wireConversion() {
    m_conversionPrompts = std::make_unique<FramePrompts>(prompts(), this);
    conversion = new ConversionController(
        *m_conversionPrompts, [this] { return conversionRequest(); }, this);
    connect(convertFileButton, &QPushButton::clicked, conversion,
            [this] { conversion->onConvert(); });
    connect(cancelButton, &QPushButton::clicked, conversion,
            [this] { conversion->onCancelConvert(); });
    connect(conversion, &ConversionController::progressChanged, this,
            [this](double value) { setProgressBarVar(value); });
    connect(conversion, &ConversionController::statusTextChanged, this,
            [this](const QString& text) { showProbeStatus(text); });
    connect(conversion, &ConversionController::gainChanged, this, [this](double gain) {
        video.update([gain](CurrentVideoRecord& r) { r.volumeAdjust = gain; });
        audioBoostStringLabel->setText(FFMPEGCommands::formatGain(gain) + QStringLiteral(" dB"));
    });
    connect(conversion, &ConversionController::recordChanged, this,
            [this](const CurrentVideoRecord& record) {
                video.update([&record](CurrentVideoRecord& r) { r = record; });
            });
    connect(conversion, &ConversionController::probeStarted, this,
            [this] { showVideoThumbnail(); });
    connect(conversion, &ConversionController::fileShown, this,
            [this](const CurrentVideoRecord& record, const QString& status) {
                showVideoThumbnail();
                video.update([&record](CurrentVideoRecord& r) { r = record; });
                showProbeStatus(status);
                // The video info as displayVidData shows it; the preview follows from the
                // conversion's worker.
                durationStringField->setText(record.durationString);
                outputSizeField->setText(outputSizeText(record.outputSize));
                setProgressBarVar(0.0);
            });
    connect(conversion, &ConversionController::previewShown, this, [this](const QByteArray& ppm) {
        QImage frame;
        if (!frame.loadFromData(ppm, "PPM")) {
            diag(QStringLiteral("Preview frame: the image could not be built; the picture stays"));
            return;
        }
        image = frame;
        PreviewThumbnail->setPicture(image, centredOffset(PreviewThumbnail->size(), image.size()));
    });
    connect(conversion, &ConversionController::outputDirectoryChosen, this,
            [this](const QString& directory) { rememberDialogFolder(directory, true); });
    connect(conversion, &ConversionController::noVideoSelected, this,
            [this] { showNoVideoWarning(); });
    connect(conversion, &ConversionController::controlsEnabledChanged, this,
            [this](bool enabled) { setConverterControlsEnabled(enabled); });
    connect(conversion, &ConversionController::directoryFinished, this, [this] {
        convertFileButton->setText(QStringLiteral("Convert Directory"));
        showBatchDirectoryList();
        outputSizeField->setText(QStringLiteral("-"));
        durationStringField->setText(QStringLiteral("--:--:--"));
    });
}
