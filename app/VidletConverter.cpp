// Start-up, the window build with the parts' wiring, quit and help.
#include "app/VidletConverter.h"

#include "app/Appearance.h"
#include "app/ConverterTab.h"
#include "app/Desktop.h"
#include "app/DeviceTab.h"
#include "app/QtPrompts.h"
#include "app/Theme.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"
#include "common/SerialPorts.h"
#include "convert/ConversionController.h"
#include "ffmpeg/PreviewFormat.h"
#include "source/SourceSelection.h"
#include "source/SplashImages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>

// The parts' dialogs, placed over the window as the window's own are. A file dialog asked to
// start in no folder starts in the one folder the window's file dialogs share: the last one
// chosen in any of them during this run, at first the home folder (not the working directory,
// which is the program's resource folder). A dialog given a folder of its own (Convert Video's
// save dialog: the video's) leaves the shared one as it is.
class FramePrompts : public Prompts {
public:
    FramePrompts(Prompts& prompts, QWidget* window)
        : m_prompts(prompts), m_window(window), m_folder(QDir::homePath()) {}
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
    void closeQuestion() override { m_prompts.closeQuestion(); }
    QString openFileName(QWidget* p, const QString& title, const QString& startFolder,
                         const QStringList& filters) override {
        const QString chosen =
            m_prompts.openFileName(p ? p : m_window, title, folder(startFolder), filters);
        remember(startFolder, chosen, false);
        return chosen;
    }
    QString saveFileName(QWidget* p, const QString& title, const QString& startFolder,
                         const QString& initialName, const QString& defaultSuffix,
                         const QStringList& filters) override {
        const QString chosen = m_prompts.saveFileName(p ? p : m_window, title, folder(startFolder),
                                                      initialName, defaultSuffix, filters);
        remember(startFolder, chosen, false);
        return chosen;
    }
    QString existingDirectory(QWidget* p, const QString& title,
                              const QString& startFolder) override {
        const QString chosen =
            m_prompts.existingDirectory(p ? p : m_window, title, folder(startFolder));
        remember(startFolder, chosen, true);
        return chosen;
    }

    // The shared folder, and a choice made in a dialog of a part's own that becomes it.
    QString sharedFolder() const { return m_folder; }
    void chosen(const QString& chosen, bool isDirectory) {
        if (chosen.trimmed().isEmpty())
            return;
        const QFileInfo info(chosen);
        m_folder = isDirectory ? info.absoluteFilePath() : info.absolutePath();
    }

private:
    QString folder(const QString& startFolder) const {
        return startFolder.isEmpty() ? m_folder : startFolder;
    }
    void remember(const QString& startFolder, const QString& choice, bool isDirectory) {
        if (startFolder.isEmpty())
            chosen(choice, isDirectory);
    }

    Prompts& m_prompts;
    QWidget* m_window;
    QString m_folder;
};

namespace {

// Counts the layout requests delivered while it is installed on the application.
class LayoutRequests : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            ++seen;
        return false;
    }
    int seen = 0;
};

// A layout asks the one above it, so the rounds are as many as the levels of the window's tree;
// a pair of layouts that kept asking each other ends here.
constexpr int kLayoutRounds = 64;

}  // namespace

VidletServices VidletServices::system() {
    VidletServices s;
    s.prompts = std::make_unique<QtPrompts>();
    s.appearance = std::make_unique<SystemAppearance>();
    s.ports = std::make_unique<SystemPortEnumerator>();
    return s;
}

VidletConverter::VidletConverter(QWidget* parentWindow, VidletServices services)
    : QWidget(parentWindow), parent(parentWindow), m_services(std::move(services)) {
    if (!m_services.prompts)
        m_services.prompts = std::make_unique<QtPrompts>();
    if (!m_services.appearance)
        m_services.appearance = std::make_unique<SystemAppearance>();
    if (!m_services.ports)
        m_services.ports = std::make_unique<SystemPortEnumerator>();
    if (!m_services.leaveEventLoop)
        m_services.leaveEventLoop = [] { QCoreApplication::exit(0); };

    // The profile (a member) exists; the record starts reset. The device option values come
    // with the device tab, each 0.
    m_state.onVideoCleared();
    initUI();
}

VidletConverter::~VidletConverter() {
    // The parts go before the state they share: the conversion first (it ends its FFmpeg and
    // waits for its worker), then source selection, which lets a running load finish.
    delete m_conversion;
    m_conversion = nullptr;
    delete m_source;
    m_source = nullptr;
}

void VidletConverter::initUI() {
    AppearanceReader& appearance = *m_services.appearance;
    m_partPrompts = std::make_unique<FramePrompts>(prompts(), this);

    // 1. The theme variant that matches the OS appearance.
    m_theme = new ThemeFollower(appearance, this, this);
    m_theme->applyThemeVariant(appearance.read());

    // 2. Title.
    QWidget* root = parent ? parent : this;
    root->setWindowTitle(desktop::windowTitle());

    // 3. The frame fills the root window.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(parent))
        mainWindow->setCentralWidget(this);
    auto* frameGrid = new QGridLayout(this);
    frameGrid->setContentsMargins(0, 0, 0, 0);

    // 4. The tab container.
    notebook = new QTabWidget(this);
    notebook->setObjectName(QStringLiteral("notebook"));

    // 5. The start option codes.
    m_state.onWindowStarted();

    // 6. Application-wide shortcuts; Ctrl+O is refused by source selection while its controls
    // are disabled.
    auto* openShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), root);
    openShortcut->setContext(Qt::ApplicationShortcut);
    connect(openShortcut, &QShortcut::activated, this, [this] { m_source->onOpen(); });
    auto* quitShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), root);
    quitShortcut->setContext(Qt::ApplicationShortcut);
    connect(quitShortcut, &QShortcut::activated, this, [this] { onQuit(); });

    // 7. The close button runs the quit handler.
    if (parent)
        parent->installEventFilter(this);

    // 8. The converter tab with source selection's preview area and its splash, and the
    // conversion controller that its convert and cancel buttons drive.
    // The splash is decoded on a worker while the tab is built, and drawn once the tab stands.
    const SplashPreload splash(splashPath(appearance.read()));
    m_source = new SourceSelection(m_state, *m_partPrompts, this, this);
    m_tab = new ConverterTab(m_source->previewArea(), m_state, *m_partPrompts, &appearance);
    m_source->drawSplash(appearance.read());
    m_conversion = new ConversionController(*m_partPrompts, this);
    wireParts();

    // 9. The theme applied once, 10. the video info once more.
    m_theme->onThemeChanged(appearance.read());
    m_source->displayVidData();
    // Without a working FFmpeg nothing opens or converts: said at once, not at the first try.
    if (const std::optional<QString> problem = ffmpegStartProblem(FFMPEG_BIN)) {
        diag(QStringLiteral("Cannot start FFmpeg: ") + *problem);
        m_tab->showProbeStatus(QStringLiteral("Cannot start FFmpeg: ") + *problem);
    }

    // 11. The device tab.
    m_deviceTab = new DeviceTab(prompts(), *m_services.ports, &appearance);

    // 12. The tabs, in this order.
    frameGrid->addWidget(notebook, 1, 1);
    notebook->addTab(m_tab, QStringLiteral("Video Converter"));
    notebook->addTab(m_deviceTab, QStringLiteral("TV Settings"));
    // The lists' popups, now that they stand where they stay.
    m_tab->finishLists();

    // 13. The two watches, last of all; each tab has attached its tooltips.
    m_theme->darkDetectPollLoop();
    m_deviceTab->serialDisconnectPollLoop();
}

ConversionRequest VidletConverter::conversionRequest() const {
    ConversionRequest request;
    request.profile = m_state.profile();
    request.record = m_state.record();
    request.batchDirectory = m_source->batchDirectory();
    request.filesToConvert = m_source->filesToConvert();
    request.videoLoading = m_source->videoLoading() || m_source->directoryScanning();
    request.statusText = m_tab->statusText();
    request.dialogFolder = m_partPrompts->sharedFolder();
    return request;
}

void VidletConverter::wireParts() {
    ConverterTab* tab = m_tab;
    SourceSelection* source = m_source;
    ConversionController* conversion = m_conversion;

    // The tab's buttons.
    connect(tab, &ConverterTab::openVideoRequested, source, &SourceSelection::onOpen);
    connect(tab, &ConverterTab::openDirectoryRequested, source, &SourceSelection::onOpenDirectory);
    // Nothing converts without FFmpeg: the user is told that, not that no video was chosen.
    connect(tab, &ConverterTab::convertRequested, this, [this, conversion] {
        if (const std::optional<QString> problem = ffmpegStartProblem(FFMPEG_BIN)) {
            diag(QStringLiteral("Cannot start FFmpeg: ") + *problem);
            m_partPrompts->error(nullptr, QStringLiteral("Vidlet Converter"),
                                 QStringLiteral("Cannot start FFmpeg: ") + *problem);
            return;
        }
        conversion->onConvert(conversionRequest());
    });
    connect(tab, &ConverterTab::cancelRequested, conversion,
            &ConversionController::onCancelConvert);
    connect(tab, &ConverterTab::helpRequested, this, &VidletConverter::onOpenHelpFile);
    // A choice of the output: the video info and the preview follow it.
    connect(&m_state, &ConverterState::outputChosen, source, &SourceSelection::displayVidData);

    // What source selection shows on the tab.
    connect(source, &SourceSelection::statusTextChanged, tab, &ConverterTab::showProbeStatus);
    connect(source, &SourceSelection::videoInfoChanged, tab, &ConverterTab::showVideoInfo);
    connect(source, &SourceSelection::progressChanged, tab, &ConverterTab::setProgressBarVar);
    connect(source, &SourceSelection::convertTextChanged, tab, &ConverterTab::setConvertButtonText);
    connect(source, &SourceSelection::gainCleared, tab, &ConverterTab::clearGain);

    // The appearance: the splash unless a preview frame is shown (the picture does not depend on
    // the appearance), the canvas back in its cell unless the directory list stands there (a
    // theme change leaves the list visible), and the video info and preview afresh.
    connect(m_theme, &ThemeFollower::appearanceChanged, this, [source](const QString& theme) {
        if (!source->previewShown())
            source->drawSplash(theme);
        if (!source->directoryListShown())
            source->showVideoThumbnail();
        source->displayVidData();
    });

    // The conversion's progress and results.
    connect(conversion, &ConversionController::progressChanged, tab,
            &ConverterTab::setProgressBarVar);
    connect(conversion, &ConversionController::statusTextChanged, tab,
            &ConverterTab::showProbeStatus);
    connect(conversion, &ConversionController::endTextChanged, tab,
            &ConverterTab::showConversionEnd);
    connect(conversion, &ConversionController::gainChanged, this, [this, tab](double gain) {
        m_state.onGainMeasured(gain);
        tab->showGain(gain);
    });
    connect(conversion, &ConversionController::recordChanged, &m_state,
            &ConverterState::onConversionRecord);
    connect(conversion, &ConversionController::fileConverted, this,
            [this](const QString&, const QString& output) { m_endedOutput = output; });
    connect(conversion, &ConversionController::probeStarted, source,
            &SourceSelection::showVideoThumbnail);
    connect(conversion, &ConversionController::fileShown, this,
            [this, source, tab](const CurrentVideoRecord& record, const QString& status) {
                source->showVideoThumbnail();
                m_state.onConversionRecord(record);
                tab->showProbeStatus(status);
                // The video info as displayVidData shows it; the preview follows from the
                // conversion's worker. The bar keeps the share of the run that is done.
                tab->showVideoInfo(record.durationString, outputSizeText(record.outputSize));
            });
    connect(conversion, &ConversionController::previewShown, source,
            &SourceSelection::showPreviewImage);
    connect(conversion, &ConversionController::outputDirectoryChosen, this,
            [this](const QString& directory) { m_partPrompts->chosen(directory, true); });
    connect(conversion, &ConversionController::noVideoSelected, tab,
            &ConverterTab::showNoVideoWarning);
    connect(conversion, &ConversionController::controlsEnabledChanged, this,
            &VidletConverter::setConverterControlsEnabled);
    connect(conversion, &ConversionController::directoryFinished, this, [source, tab] {
        tab->setConvertButtonText(QStringLiteral("Convert Directory"));
        source->showBatchDirectoryList();
        tab->showVideoInfo(QStringLiteral("--:--:--"), QStringLiteral("-"));
    });
}

void VidletConverter::setConverterControlsEnabled(bool enabled) {
    m_tab->setControlsEnabled(enabled);
    m_source->setControlsEnabled(enabled);
}

bool VidletConverter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent && event->type() == QEvent::Show)
        settleLayout();
    if (watched == parent && event->type() == QEvent::Close) {
        onWindowClose();
        if (!m_quitting)
            event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VidletConverter::showEvent(QShowEvent* event) {
    if (!parent)
        settleLayout();
    QWidget::showEvent(event);
}

void VidletConverter::settleLayout() {
    // The root's show event comes once every widget is shown and before the first frame is
    // drawn. What the show and the widgets' first polish have asked of the layout is still
    // posted: each layout that adjusts asks the one above it in a later round of the event
    // loop, and the tab container repaints itself whole on every request that reaches it once
    // it is visible. Done in the event loop, the last rounds come after the first frame, which
    // is then drawn a second time. So the rounds run here, until none is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    LayoutRequests requests;
    qApp->installEventFilter(&requests);
    for (int round = 0; round < kLayoutRounds; ++round) {
        requests.seen = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (requests.seen == 0)
            break;
    }
    qApp->removeEventFilter(&requests);
}

void VidletConverter::onWindowClose() {
    onQuit();
}

void VidletConverter::onQuitSignal(const QString& signalName) {
    // A second signal while the first one's quit is under way changes nothing.
    if (m_quitting)
        return;
    diag(QStringLiteral("%1 received: quitting").arg(signalName));
    onQuit();
}

void VidletConverter::onQuit() {
    diag(QStringLiteral("Running quit handler!"));
    m_quitting = true;
    // A running conversion: terminate its FFmpeg and wait for it, and let it start nothing
    // more. The job's own thread closes the pipe it reads once the stream has ended. The
    // conversion gets no finishing steps; its output is named, as a Cancel's is, so that
    // nobody takes it for a whole one.
    const bool converting = m_conversion->conversionRunning();
    m_conversion->stopConversion();
    // The partial output takes its own name when its worker ends; without the wait the process
    // could end first and leave it under its temporary name.
    m_conversion->waitUntilStopped();
    const QString output = m_state.record().outputFile;
    if (converting && !output.isEmpty() && output != QStringLiteral("-") &&
        output != m_endedOutput) {
        if (QFileInfo::exists(output))
            diag(QStringLiteral("Conversion stopped: %1 kept as it was when stopped").arg(output));
        else
            diag(QStringLiteral("Conversion stopped: %1 not written").arg(output));
    }
    // Nothing of source selection starts any more; what runs (a probe, a preview grab, a
    // directory scan) is ended, its FFmpeg killed after the grace time if it does not end.
    m_source->stop();
    // Prints "TV disconnected!" when there is a link; a serial operation still pending ends.
    m_deviceTab->closeLink();
    m_services.leaveEventLoop();
}

void VidletConverter::waitForLoader() {
    m_source->waitForLoader();
}

void VidletConverter::onOpenHelpFile() {
    desktop::openDocument(resource_path(QStringLiteral("instruction_manual.pdf")));
}
