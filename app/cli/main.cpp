// vidlet-convert: the command-line companion of Vidlet Converter. Converts video files and
// directory trees headless and several at once, with the window's profile, argument lists and
// jobs, and inspects RVF files. Needs no display.
#include "app/cli/BatchOptions.h"
#include "app/cli/Commands.h"
#include "common/BuildInfo.h"
#include "common/Console.h"
#include "common/Diagnostics.h"
#include "common/ProcessStartup.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
#ifndef Q_OS_WIN
    // As the system passed them: a name that is not UTF-8 must be told from the text Qt would
    // make of it.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
#endif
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

#ifndef Q_OS_WIN
    const batch::CommandLine commandLine = batch::parseRawCommandLine(arguments);
#else
    // The system passes the arguments as UTF-16 text; argv is only their copy in the ANSI code
    // page.
    const batch::CommandLine commandLine = batch::parseCommandLine(app.arguments().mid(1));
#endif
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
