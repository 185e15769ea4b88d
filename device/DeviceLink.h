// The device tab's serial link, kept off the GUI thread. A worker object on a thread of the
// link's own owns the port and does every open, write and read there; each request is a queued
// call to it (an event posted to the worker), so they are served one after the other in the
// order they were made, and the 500 ms disconnect watch runs on that thread too. The owner hears
// the outcome through queued calls back, delivered on the owner's thread and never after
// close().
//
// The protocol is a strict sequence of blocking steps (a command, then up to ten line reads, each
// ending at a time-out counted from the last byte), so the thread runs the blocking link
// (SerIO) unchanged instead of a state machine around an asynchronous port: the bytes on the
// wire, their order and every time-out stay as they are. Each wait is cut into short slices so
// that close() is served within milliseconds even while a read-back or a stuck write is pending.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class DeviceLinkWorker;
class ThreadOwner;

class DeviceLink : public QObject {
    Q_OBJECT

public:
    // How long a write may wait for the device to take its bytes before the link counts as
    // failed.
    static constexpr int defaultWriteLimitMs = 2000;
    // The pause between the end of one watch read and the start of the next.
    static constexpr int watchIntervalMs = 500;

    explicit DeviceLink(QObject* parent = nullptr);
    ~DeviceLink() override;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Takes effect for the next open().
    void setWriteLimitMs(int ms);

    // The requests. Each returns at once; the link's thread serves them in order.
    //
    // Opens `port` (115200 baud, 8N1, no flow control, reads ending after `readTimeoutSeconds`
    // without a byte) and sends the pin-setup sequence: connected(), or openFailed() when the
    // port cannot be opened, failed() when the device does not take the bytes, serialError()
    // when a write fails otherwise.
    void open(const QString& port, double readTimeoutSeconds);
    // Asks the device for each option it is read back for: readBack() for every reply that
    // could be read, then readBackDone(); or failed() / serialError() at the step that failed.
    // A device that sends not one byte while the first option is read (the others are not asked
    // then), or that gives no option a reply it could read, is no Vidlet: notVidlet(), and the
    // port is closed.
    void readOptions();
    // Sends one command: written(), or failed() / serialError().
    void write(const QString& command);
    // Starts the disconnect watch: a line read (whatever comes is dropped) every
    // watchIntervalMs after the previous one ended, until one fails: disconnected().
    void startWatch();

    // Tells the link's thread to stop and waits for it: a pending request ends at once (a
    // read-back is not finished, a stuck write not waited out), nothing queued after it runs,
    // and the port is closed without waiting for bytes the device has not taken. No signal
    // comes after it. Safe to call more than once.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void connected();
    void written(const QString& command);
    // An option's value from the device: 0 or 1 for an on/off key, the device volume (0 to 6,
    // as the device said it) for "volume".
    void readBack(const QString& key, double value);
    // `unanswered`: the keys, in the order asked, whose value could not be read (no reply, or
    // one that could not be read); their options keep what they had.
    void readBackDone(const QStringList& unanswered);
    // The read-back found no Vidlet: `heardNothing` when not one byte came while the first
    // option was read, else no option got a reply. The port is closed and the link unusable.
    void notVidlet(const QString& port, bool heardNothing);
    // The port could not be opened; the link is unusable.
    void openFailed(const QString& port, const QString& reason);
    // The device did not take a write within the write limit; the port is closed and the link
    // unusable.
    void failed(const QString& port, const QString& reason);
    // A write or a read failed on a serial error. The link stays: the watch finds out whether
    // the device is gone.
    void serialError(const QString& reason);
    // The watch's read failed: the device is gone and the port closed.
    void disconnected(const QString& reason);

protected:
    bool event(QEvent* event) override;

private:
    friend class DeviceLinkWorker;
    // Queues `request` for the worker, unless the link is closed.
    void post(std::function<void(DeviceLinkWorker&)> request);
    // Called on the owner's thread for each answer of the worker, in order: emits it unless the
    // link has been closed meanwhile.
    void deliver(const std::function<void(DeviceLink&)>& answer);

    std::atomic<bool> m_stop{false};
    // Counted up as each queued call is posted, to each side.
    std::atomic<quint64> m_requestsPosted{0};
    std::atomic<quint64> m_answersPosted{0};
    bool m_closed = false;
    int m_writeLimitMs = defaultWriteLimitMs;
    // The worker goes after its thread has ended: its owner is stopped first.
    std::unique_ptr<DeviceLinkWorker> m_worker;
    std::unique_ptr<ThreadOwner> m_owner;
};
