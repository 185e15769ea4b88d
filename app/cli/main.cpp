// vidlet-convert: the command-line companion of Vidlet Converter. Converts video files and
// directory trees headless and several at once, with the window's profile, argument lists and
// jobs, and inspects RVF files. Needs no display.
#include "app/cli/BatchOptions.h"
#include "app/cli/Commands.h"
#include "app/cli/SystemArguments.h"
#include "common/BuildInfo.h"
#include "common/Console.h"
#include "common/Diagnostics.h"
#include "common/ProcessStartup.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // As the system passed them, before anything else reads them.
    const batch::CommandLine commandLine = batch::parseSystemCommandLine(argc, argv);
    // Every FFmpeg run ends with the tool, also one that is killed outright; the console shows
    // UTF-8 names and the progress display's sequences.
    const QString tieProblem = tieRunsToThisProcess();
    console::prepare();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vidlet-convert"));
    QCoreApplication::setApplicationVersion(programVersion());
    // The core's diagnostic lines are for the window's standard output; here standard output
    // is the progress display, and what went wrong is in the summary.
    setDiagnosticSink([](const QString&) {});
    if (!tieProblem.isEmpty())
        printError(tieProblem);

    if (!commandLine.ok()) {
        printError(commandLine.error);
        std::fputs("Try 'vidlet-convert --help'.\n", stderr);
        return batch::ExitStatus::Usage;
    }
    switch (commandLine.command) {
        case batch::Command::Help:
            std::fputs(console::encode(batch::helpText()).constData(), stdout);
            return batch::ExitStatus::Success;
        case batch::Command::Version:
            std::fputs(console::encode(batch::versionText()).constData(), stdout);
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
