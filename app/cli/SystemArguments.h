// The tool's arguments as the system passed them, parsed. POSIX passes bytes: a name that is not
// UTF-8 must be told from the text Qt would make of it. Windows passes UTF-16 text, of which argv
// holds only a copy in the ANSI code page, where any character outside it is lost.
#pragma once

#include "app/cli/BatchOptions.h"

namespace batch {

// argv[1..] (SystemArguments_posix.cpp), or the process's UTF-16 command line without the
// program's name (SystemArguments_win.cpp). Called before the application object exists.
CommandLine parseSystemCommandLine(int argc, char** argv);

}  // namespace batch
