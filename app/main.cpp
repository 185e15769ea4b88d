// Vidlet Converter: prepares video for the Vidlet miniature TV sets and sets up a plugged-in
// device. The program takes no command-line arguments.
#include "app/VidletConverter.h"
#include "common/BuildInfo.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vidlet Converter"));
    QApplication::setApplicationVersion(programVersion());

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

    // 6. The icon, on Windows only.
#ifdef Q_OS_WIN
    root.setWindowIcon(QIcon(resource_path(QStringLiteral("icon.ico"))));
#endif
    // 7. No menu bar: the root never creates one.

    // 8. The event loop, until the quit handler leaves it.
    root.show();
    const int rc = app.exec();

    // The process ends only after a video that is still loading has finished. A running
    // conversion's FFmpeg was ended by the quit handler; its worker does not keep the process
    // alive, so the process ends here without tearing down the window under it.
    window->waitForLoader();
    std::fflush(stdout);
    std::_Exit(rc);
}
