// vidlet-convert: the command-line companion of Vidlet Converter. Converts video files and
// directory trees headless and several at once, with the window's profile, argument lists and
// jobs, and inspects RVF files. Needs no display.
#include "app/cli/Commands.h"
#include "common/BuildInfo.h"
#include "common/Diagnostics.h"
#include "convert/BatchOptions.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vidlet-convert"));
    QCoreApplication::setApplicationVersion(programVersion());
    // The core's diagnostic lines are for the window's standard output; here standard output
    // is the progress display, and what went wrong is in the summary.
    setDiagnosticSink([](const QString&) {});

    const batch::CommandLine commandLine = batch::parseCommandLine(app.arguments().mid(1));
    if (!commandLine.ok()) {
        printError(commandLine.error);
        std::fputs("Try 'vidlet-convert --help'.\n", stderr);
        return batch::ExitStatus::Usage;
    }
    switch (commandLine.command) {
        case batch::Command::Help:
            std::fputs(batch::helpText().toLocal8Bit().constData(), stdout);
            return batch::ExitStatus::Success;
        case batch::Command::Version:
            std::fputs(batch::versionText().toLocal8Bit().constData(), stdout);
            return batch::ExitStatus::Success;
        case batch::Command::Inspect:
            return runInspect(commandLine.inspect);
        case batch::Command::Preview:
            return runPreview(commandLine.preview, QCoreApplication::applicationDirPath());
        case batch::Command::Convert:
            break;
    }
    return runConvert(commandLine.convert, QCoreApplication::applicationDirPath());
}
