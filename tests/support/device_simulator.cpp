// The device simulator as a program of its own, for tests of a build that cannot open a
// pseudo-terminal itself (the Windows build under Wine, whose COM port is mapped to the
// terminal side): it runs DeviceSimulator, writes the terminal's path into a file and serves
// until it is ended or the device has vanished.
//
//   device_simulator PATH_FILE [--option KEY=VALUE]... [--keep-settings] [--silent]
//                    [--stop-reading] [--vanish-on-get KEY] [--received FILE]
//
//   --option KEY=VALUE   the device's value of an option (as setOption)
//   --keep-settings      set commands change the values later gets answer
//   --silent             answers nothing
//   --stop-reading       takes no bytes, from before the program opens the port
//   --vanish-on-get KEY  vanishes like a pulled cable when a get of KEY arrives, and ends
//   --received FILE      keeps FILE holding every byte received so far (replaced whole)
//
// It ends on SIGTERM or SIGINT, and when the process that started it ends.
#include "support/DeviceSimulator.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t ended = 0;
void onEnd(int) {
    ended = 1;
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s PATH_FILE [--option KEY=VALUE]... [--keep-settings] [--silent]\n"
                 "       [--stop-reading] [--vanish-on-get KEY] [--received FILE]\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__linux__)
    // A wrapper that is killed outright takes its simulators with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    signal(SIGTERM, onEnd);
    signal(SIGINT, onEnd);
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2)
        return usage(argv[0]);

    DeviceSimulator sim;
    if (!sim.isValid()) {
        std::fprintf(stderr, "%s: no pseudo-terminal\n", argv[0]);
        return 1;
    }
    QString received;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--option") == 0 && hasValue) {
            const QByteArray assignment(argv[++i]);
            const qsizetype equals = assignment.indexOf('=');
            if (equals <= 0)
                return usage(argv[0]);
            sim.setOption(QString::fromUtf8(assignment.left(equals)), assignment.mid(equals + 1));
        } else if (std::strcmp(arg, "--keep-settings") == 0) {
            sim.setKeepsSettings(true);
        } else if (std::strcmp(arg, "--silent") == 0) {
            sim.setSilent(true);
        } else if (std::strcmp(arg, "--stop-reading") == 0) {
            sim.stopReading();
        } else if (std::strcmp(arg, "--vanish-on-get") == 0 && hasValue) {
            sim.vanishOnGet(QString::fromUtf8(argv[++i]));
        } else if (std::strcmp(arg, "--received") == 0 && hasValue) {
            received = QFile::decodeName(argv[++i]);
        } else {
            return usage(argv[0]);
        }
    }
    if (!received.isEmpty() && !writeWhole(received, QByteArray())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(received));
        return 1;
    }
    // Whoever waits for the path sees it whole or not at all.
    if (!writeWhole(QFile::decodeName(argv[1]), sim.portName().toLocal8Bit() + '\n')) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }

    QByteArray written;
    while (!ended) {
        // Read once before the check: the bytes that came before a vanish are written too.
        const bool gone = sim.vanished();
        const QByteArray now = sim.received();
        if (!received.isEmpty() && now != written && writeWhole(received, now))
            written = now;
        if (gone)
            break;
        QThread::msleep(10);
    }
    return 0;
}
