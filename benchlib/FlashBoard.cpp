// An example bench script on the bench library: flash one Vidlet board and hand back its drive.
//
//   vidlet-flash-board [--erase] [--supply VOLTS,AMPS] [--port-timeout MS] TOOLS FIRMWARE
//
// TOOLS is the folder with picotool-2.0.0 and picotool-2.1.1, FIRMWARE the folder that holds
// the firmware file. With --supply the bench supply powers the board and its current is shown;
// with --erase the board is erased before the load; with --port-timeout the script waits that
// long for the board's serial port after the reboot. The exit status is 0 for a flashed board.
#include "benchlib/Bench.h"
#include "common/Diagnostics.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <memory>
#include <stdexcept>

namespace {

void fail(const QString& text) {
    diag(bcolors::FAIL + text + bcolors::ENDC);
}

void showCurrent(PowerSupply* supply) {
    if (!supply)
        return;
    if (const std::optional<double> amperes = supply->readCurrent())
        diag(QStringLiteral("Supply current: %1 A").arg(*amperes));
}

int flashBoard(const QCommandLineParser& parser) {
    const QStringList folders = parser.positionalArguments();
    const QString tools = folders.at(0);
    const QString firmware = folders.at(1);

    std::unique_ptr<PowerSupply> supply;
    if (parser.isSet(QStringLiteral("supply"))) {
        const QStringList values = parser.value(QStringLiteral("supply")).split(QLatin1Char(','));
        bool voltsOk = false;
        bool ampsOk = false;
        const double volts = values.value(0).toDouble(&voltsOk);
        const double amps = values.value(1).toDouble(&ampsOk);
        if (values.size() != 2 || !voltsOk || !ampsOk) {
            fail(QStringLiteral("--supply takes VOLTS,AMPS, for example 5,0.5"));
            return 2;
        }
        supply = std::make_unique<PowerSupply>(volts, amps);
        supply->printInfo();
        supply->turnOutputOn();
    }

    if (parser.isSet(QStringLiteral("erase")))
        PicoErase(tools);  // an erased board comes back in its boot-loader mode
    WaitLoadFirmware(tools, firmware);
    showCurrent(supply.get());

    if (parser.isSet(QStringLiteral("port-timeout"))) {
        const qint64 timeout = parser.value(QStringLiteral("port-timeout")).toLongLong();
        const std::optional<QString> port =
            GetPortString(QStringLiteral("VID:PID=03EB:8009"), timeout);
        if (!port) {
            fail(QStringLiteral("The board's serial port did not show up."));
            return 3;
        }
        diag(QStringLiteral("Board port: ") + *port);
    }

    const QString drive = WaitForRemovableConnect();
    showCurrent(supply.get());
    EjectDrive(drive);
    WaitForRemovableDisconnect(drive);

    if (supply)
        supply->turnOutputOff();
    diag(bcolors::OKGREEN + QStringLiteral("Board flashed.") + bcolors::ENDC);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Flashes a Vidlet board and ejects its drive."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("erase"), QStringLiteral("Erase the board first.")});
    parser.addOption({QStringLiteral("supply"),
                      QStringLiteral("Power the board from the bench supply."),
                      QStringLiteral("VOLTS,AMPS")});
    parser.addOption({QStringLiteral("port-timeout"),
                      QStringLiteral("Wait up to MS milliseconds for the board's serial port."),
                      QStringLiteral("MS")});
    parser.addPositionalArgument(QStringLiteral("tools"),
                                 QStringLiteral("Folder with picotool-2.0.0 and picotool-2.1.1."));
    parser.addPositionalArgument(QStringLiteral("firmware"),
                                 QStringLiteral("Folder that holds the firmware file."));
    parser.process(app);
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);

    try {
        return flashBoard(parser);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Flashing failed: ") + QString::fromStdString(e.what()));
        return 1;
    }
}
