// The command line as Windows keeps it, split by the shell's rules, which are the C runtime's
// for the arguments after the program's name.
#include "app/cli/SystemArguments.h"

#include <windows.h>
// After windows.h: the shell's functions need its types.
#include <shellapi.h>

namespace batch {

CommandLine parseSystemCommandLine(int, char**) {
    QStringList arguments;
    int count = 0;
    if (wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments << QString::fromWCharArray(split[i]);
        LocalFree(split);
    }
    return parseCommandLine(arguments);
}

}  // namespace batch
