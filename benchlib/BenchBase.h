// The ground the bench helpers stand on: terminal colours, the one place every pause goes
// through, and finding a serial port by its USB ids with a time-out.
#pragma once

#include "common/SerialPorts.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// ANSI select-graphic-rendition sequences for coloured bench output, for example
// bcolors::OKGREEN + QStringLiteral("Drive disconnected!") + bcolors::ENDC.
struct bcolors {
    static constexpr const char HEADER[] = "\x1b[95m";
    static constexpr const char OKBLUE[] = "\x1b[94m";
    static constexpr const char OKCYAN[] = "\x1b[96m";
    static constexpr const char OKGREEN[] = "\x1b[92m";
    static constexpr const char WARNING[] = "\x1b[93m";
    static constexpr const char FAIL[] = "\x1b[91m";
    static constexpr const char ENDC[] = "\x1b[0m";
    static constexpr const char BOLD[] = "\x1b[1m";
    static constexpr const char UNDERLINE[] = "\x1b[4m";
};

// Every pause of the bench helpers (polling intervals, settling times) goes through benchPause,
// which sleeps the calling thread. Tests install a function of their own to record the pauses
// or to skip waiting; an empty function restores real sleeping. Returns the previous function.
using BenchPauseFunction = std::function<void(int ms)>;
BenchPauseFunction setBenchPauseFunction(BenchPauseFunction pause);
void benchPause(int ms);

// Orders device names so that digit runs compare as numbers ("COM2" before "COM10",
// "/dev/ttyACM9" before "/dev/ttyACM10"); other characters compare by code point.
bool deviceNameLess(const QString& a, const QString& b);
// The ports of the enumeration in that order.
QList<PortRecord> portsByDeviceName(const PortEnumerator& ports);

// The device name of the first port, in order of device name, whose hardware-id text contains
// `vendorAndProductID` (for example "VID:PID=03EB:8009"). Each port costs a 50 ms pause; passes
// over the list repeat until the time-out has passed, which is tested only before each pass.
// With the default time-out of 0 nothing is listed and the result is no port.
// `ports`: nullptr for defaultPortEnumerator().
std::optional<QString> GetPortString(const QString& vendorAndProductID, qint64 timeoutMS = 0,
                                     const PortEnumerator* ports = nullptr);
