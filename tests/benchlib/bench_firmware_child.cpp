// Runs the firmware load as a bench script would, so that a test can see how the process ends.
//   bench_firmware_child TOOL_FOLDER FIRMWARE_FOLDER
#include "benchlib/Picotool.h"
#include "common/Diagnostics.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    WaitLoadFirmware(args[1], args[2]);
    diag(QStringLiteral("returned"));
    return 0;
}
