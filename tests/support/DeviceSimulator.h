// A Vidlet device on a pseudo-terminal pair, for tests of the real serial link. The program
// opens the terminal side (portName()); the simulator owns the other side on its own thread.
// It records every byte it receives and answers each "{GET: key}" with one reply line,
// {"key":value} and CR LF by default. A test can change what it answers, make it behave like a
// port that is no Vidlet (silent, chatty, garbage), send lines of its own, stop taking bytes, or
// make it vanish like a pulled cable.
#pragma once

#include "common/SerialPorts.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <termios.h>

#include <atomic>
#include <thread>

class DeviceSimulator {
public:
    static constexpr const char* kHwid = "USB VID:PID=03EB:8009 SER=SIM";

    // How the device meets a get command, whatever key it asks for.
    enum class Behaviour {
        Answers,            // its reply: setOption's value, or the bytes given to setReply
        Silent,             // nothing
        UnaskedLines,       // three lines that are no reply, {"status":"busy"} CR LF
        NulBytes,           // sixteen NUL bytes, no line end
        DeepJson,           // one line: its reply nested in a thousand objects
        HalfReplyThenGone,  // its reply up to two bytes of the value ({"loopVideo":tr), then it
                            // vanishes once the program has read them
    };

    DeviceSimulator();
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    bool isValid() const { return m_valid; }
    // The path the program opens.
    QString portName() const { return m_portName; }
    // The port as an enumeration lists it.
    PortRecord record(const QString& hwid = QString::fromLatin1(kHwid)) const;

    // Every byte received so far.
    QByteArray received() const;
    void clearReceived();
    // The keys of the get commands received, in order.
    QStringList getKeys() const;

    // The device's value of an option, answered as {"key":value} CR LF. Defaults: false for the
    // on/off options, 0 for volume.
    void setOption(const QString& key, const QByteArray& value);
    // The exact bytes answered to a get of `key` (unrelated lines, odd replies...), instead of
    // the default reply.
    void setReply(const QString& key, const QByteArray& bytes);
    void setBehaviour(Behaviour behaviour);
    // No answers at all (Silent) or the usual ones (Answers); bytes are still received.
    void setSilent(bool silent);
    // Vanishes as soon as a get of `key` arrives, without answering it.
    void vanishOnGet(const QString& key);
    // Holds the value of each set command ({SET: key=value}) as the device does, so that later
    // gets answer it. Off by default: the device's values stay what setOption gave.
    void setKeepsSettings(bool keeps);

    // The device stops taking bytes: the terminal's output is suspended (as a stop character
    // would), so the program's writes stay in its own buffer and wait, however few they are,
    // until resumeReading(). Holds from before the program opens the port as well.
    void stopReading();
    void resumeReading();

    // Bytes to the program, unasked.
    void send(const QByteArray& bytes);
    // The same, `ms` milliseconds from now, from the simulator's thread.
    void sendAfter(int ms, const QByteArray& bytes);

    // The cable is pulled: both ends of the pair close. Further reads and writes of the
    // program fail.
    void vanish();
    bool vanished() const { return m_vanished; }

    // Whether the terminal side could be opened now: false while a program holds it open.
    bool portFree() const;
    // Once the program has let the port go: writes `marker` into the terminal side through an
    // opener of its own and waits until it has been received, so that whatever the program had
    // left on its way has come by then. False if the port cannot be opened or nothing came.
    bool receiveMarker(const QByteArray& marker = QByteArrayLiteral("#"));

    // The line settings the program set on the terminal.
    termios lineSettings() const;

private:
    void run();
    void handleInput(const QByteArray& bytes);
    void writeToProgram(const QByteArray& bytes);
    void closeEnds();
    // Waits a while for the program to read what was sent to it.
    void waitUntilRead();

    int m_master = -1;
    int m_slave = -1;  // kept open so the pair lives while the program has its side closed
    int m_wake[2] = {-1, -1};
    QString m_portName;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_vanished{false};
    bool m_valid = false;

    mutable QMutex m_mutex;
    QByteArray m_received;
    QByteArray m_pending;  // received bytes not yet scanned for get commands
    QStringList m_getKeys;
    QHash<QString, QByteArray> m_options;
    QHash<QString, QByteArray> m_replies;
    QString m_vanishKey;
    bool m_vanishing = false;  // the thread closes the pair as it ends
    bool m_keepsSettings = false;
    Behaviour m_behaviour = Behaviour::Answers;
    struct Timed {
        qint64 dueMs;
        QByteArray bytes;
    };
    QList<Timed> m_timed;
};
