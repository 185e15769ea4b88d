// The bench and flashing library for bench scripts (link the vidlet_bench target and include
// this header). The converter window never uses it.
//
// Every function runs on the calling thread, waits by polling with fixed pauses (see
// benchPause) and prints its progress as plain lines on standard output. The waits have no
// time-out, except GetPortString's. Serial ports need a QCoreApplication, so a bench program
// creates one first.
//
//   QCoreApplication app(argc, argv);
//   WaitLoadFirmware(toolFolder, firmwareFolder);   // boot-loader device -> firmware -> reboot
//   const QString drive = WaitForRemovableConnect(); // the board's drive after the reboot
//   EjectDrive(drive);
//   WaitForRemovableDisconnect(drive);
#pragma once

#include "benchlib/BenchBase.h"
#include "benchlib/Picotool.h"
#include "benchlib/PowerSupply.h"
#include "benchlib/RemovableDrives.h"
