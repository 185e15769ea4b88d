// Vidlet Converter: prepares video for the Vidlet miniature TV sets and sets up a plugged-in
// device. The program takes no command-line arguments but --help and --version.
#include "app/Desktop.h"
#include "app/QuitSignals.h"
#include "app/VidletConverter.h"
#include "common/BuildInfo.h"
#include "common/Console.h"
#include "common/Diagnostics.h"
#include "common/ProcessStartup.h"
#include "common/Resources.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHelp[] =
    "Usage: vidlet-converter\n"
    "\n"
    "Opens the Vidlet Converter window: converts videos for the Vidlet miniature TV sets\n"
    "and sets up the playback options of a device plugged in over USB serial.\n"
    "The window takes no options; for conversions from scripts use vidlet-convert.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      the version\n";

// --help and --version are answered before anything needs a display, so that they work over
// SSH and in a package's build as they do on the desktop.
bool answeredCommandLine(int argc, char** argv, int& status) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        const bool help = std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0;
        const bool version = std::strcmp(argv[i], "--version") == 0;
        // Into the console the window was started from (a program of the window subsystem has
        // none of its own on Windows).
        if (help || version)
            console::attachToParent();
        if (help) {
            std::fputs(kHelp, stdout);
            status = std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
            return true;
        }
        if (version) {
            std::printf("vidlet-converter %s\n", programVersion().toUtf8().constData());
            status = std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int status = EXIT_SUCCESS;
    if (answeredCommandLine(argc, argv, status))
        return status;

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // A dock or task bar links a window to its menu entry (and shows the entry's icon) by the
    // desktop entry's name: on Wayland the app id (the desktop file name), on X11 the window's
    // WM_CLASS, whose instance part is RESOURCE_NAME when that is set (ICCCM), else the
    // executable's name. It is set for the windows of this process alone: a viewer that Help
    // starts must not be taken for this program.
    const bool ownResourceName = !qEnvironmentVariableIsSet("RESOURCE_NAME");
    if (ownResourceName)
        qputenv("RESOURCE_NAME", programAppId().toUtf8());
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vidlet Converter"));
    QApplication::setApplicationVersion(programVersion());
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    QApplication::setDesktopFileName(programAppId());
#endif

    // Every FFmpeg run ends with the program, also one that is killed outright.
    if (const QString problem = tieRunsToThisProcess(); !problem.isEmpty())
        diag(problem);

    // 1. The FFmpeg path, before any window exists.
    setApplicationFolder(QCoreApplication::applicationDirPath());
    fixFfmpegBin();

    // 2. The root window. Drops are accepted by the preview area, its one drop target.
    QMainWindow root;
    root.setAcceptDrops(false);

    // 3. The style of the themed widgets is set by the window build's theme step.
    // 4. The main-window object, built whole inside the root.
    auto* window = new VidletConverter(&root, VidletServices::system());

    // 5. Fixed size: the window keeps the natural size of its content.
    root.layout()->setSizeConstraint(QLayout::SetFixedSize);

    // 6. The icon: on Windows the resource folder's; elsewhere the desktop's icon of the menu
    // entry, and the resource folder's where the icon theme has none (a build tree).
    root.setWindowIcon(desktop::windowIcon());
    // 7. No menu bar: the root never creates one.

    // A log-out, a closed terminal or a kill runs the quit handler, as the close button does.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, window,
                     [window](int signo) { window->onQuitSignal(QuitSignals::signalName(signo)); });

    // 8. The event loop, until the quit handler leaves it.
    root.show();
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // The X11 platform has read it with the first window and keeps it for the others.
    if (ownResourceName)
        qunsetenv("RESOURCE_NAME");
#endif
    const int rc = app.exec();

    // The teardown runs as the objects go, in reverse order: the quit signals, then the root
    // with the window, whose parts wait for what they own (a loading video, a conversion's
    // worker, the device link's thread), then the application.
    return rc;
}
