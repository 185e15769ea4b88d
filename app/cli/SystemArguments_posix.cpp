/*
 * Skips the program's name and hands the other arguments on as undecoded bytes.
 */
#include "app/cli/SystemArguments.h"

namespace batch {

CommandLine parseSystemCommandLine(int argc, char** argv) {
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return parseRawCommandLine(arguments);
}

}  // namespace batch
