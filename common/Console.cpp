#include "common/Console.h"

namespace console {

int signalOfEvent(unsigned long event) {
    // The POSIX numbers, which Windows' C runtime does not all have.
    constexpr int kHangUp = 1;
    constexpr int kInterrupt = 2;
    constexpr int kTerminate = 15;
    switch (event) {
        case CtrlC:
        case CtrlBreak:
            return kInterrupt;
        case Close:
            return kHangUp;
        case Logoff:
        case Shutdown:
            return kTerminate;
        default:
            return 0;
    }
}

}  // namespace console
