// The line settings of a COM port as SetCommState takes them: written into the device-control
// block the driver handed out (GetCommState), a seam of its own so that tests can give it the
// blocks drivers hand out.
#pragma once

#include "common/SerialPort.h"

#include <windows.h>

// Sets `dcb` to `settings`: the rate and the data bits, no parity, one stop bit, no flow control
// of any kind, the modem lines set once as asked; the rest of the driver's block is kept.
void applySerialSettings(DCB& dcb, const SerialSettings& settings);
