// The main window's frame. It builds the parts in the start-up order, owns what they share (the
// output profile and the current-video record, the services), wires them together and runs the
// quit handler. The parts own their widgets and handlers:
//   app/ConverterTab.h                the converter tab, its lists and the settings file
//   source/SourceSelection.h          open, drop, directory, the video loader and the preview
//   convert/ConversionController.h    Convert and Cancel, single file and directory
//   app/DeviceTab.h                   the device tab with its link
//   app/Theme.h                       the appearance watch
// The two tabs are widgets that build their subtree and attach their controls' tooltips.
#pragma once

#include "app/Appearance.h"
#include "common/Prompts.h"
#include "common/SerialPorts.h"
#include "profile/ConverterState.h"

#include <QWidget>

#include <functional>
#include <memory>

class ConversionController;
class ConverterTab;
struct ConversionRequest;
class DeviceTab;
class FramePrompts;
class QTabWidget;
class SourceSelection;
class ThemeFollower;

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

    void initUI();
    void onQuit();
    void onWindowClose();
    // SIGTERM, SIGINT or SIGHUP: the quit handler, as a close runs it (see app/QuitSignals.h).
    void onQuitSignal(const QString& signalName);
    void onOpenHelpFile();
    // Waits for source selection's work that quit has ended; main() calls it before the process
    // ends.
    void waitForLoader();
    // What changes the source or the profile, on every part and Ctrl+O: disabled while a
    // directory conversion runs.
    void setConverterControlsEnabled(bool enabled);
    // The shared state and the parts, for the parts' own public functions.
    ConverterState& state() { return m_state; }
    ConverterTab& converterTab() const { return *m_tab; }
    SourceSelection& sourceSelection() const { return *m_source; }
    ConversionController& conversion() const { return *m_conversion; }
    DeviceTab& deviceTab() const { return *m_deviceTab; }
    ThemeFollower& themeFollower() const { return *m_theme; }
    Prompts& prompts() const { return *m_services.prompts; }
    // What a conversion starts from: the state, the source and the status text as they stand,
    // copied when Convert is clicked.
    ConversionRequest conversionRequest() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void wireParts();
    // Runs the layout requests still posted when the window is shown, before its first frame.
    void settleLayout();

    QWidget* parent = nullptr;
    VidletServices m_services;
    std::unique_ptr<FramePrompts> m_partPrompts;
    ConverterState m_state;

    QTabWidget* notebook = nullptr;

    ThemeFollower* m_theme = nullptr;
    SourceSelection* m_source = nullptr;
    ConverterTab* m_tab = nullptr;
    ConversionController* m_conversion = nullptr;
    DeviceTab* m_deviceTab = nullptr;
    bool m_quitting = false;
    // The output of the last file that ended, so that the quit handler does not call it partial.
    QString m_endedOutput;
};
