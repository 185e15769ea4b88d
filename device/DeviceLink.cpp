#include "device/DeviceLink.h"

#include "common/Diagnostics.h"
#include "common/SerIO.h"
#include "common/ThreadOwner.h"
#include "device/DeviceProtocol.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

using namespace DeviceProtocol;

namespace {

// A queued call: an event whose function runs on the receiver's thread when it is delivered,
// in the order the calls were posted. Qt hands the event over through locks of its own that
// the thread checker does not see into, so the call is built before a release of a counter of
// the sender's and run after an acquire of it: what the call carries is then handed over
// visibly as well.
class QueuedCall : public QEvent {
public:
    explicit QueuedCall(std::function<void()> call) : QEvent(type()), m_call(std::move(call)) {}

    static QEvent::Type type() {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    static void post(QObject* receiver, std::atomic<quint64>& handover,
                     std::function<void()> call) {
        auto* event = new QueuedCall(std::move(call));
        handover.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(receiver, event);
    }

    // Runs the call of `event` when it is one; false for any other event.
    static bool deliver(QEvent* event, const std::atomic<quint64>& handover) {
        // Before the event is read at all: it may be a call posted from the other side.
        (void)handover.load(std::memory_order_acquire);
        if (event->type() != type())
            return false;
        static_cast<QueuedCall*>(event)->m_call();
        return true;
    }

private:
    std::function<void()> m_call;
};

}  // namespace

// Lives on the link's thread, and everything it holds (the port, the watch) is touched there
// alone, until its thread has ended.
class DeviceLinkWorker : public QObject {
public:
    using Answer = std::function<void(DeviceLink&)>;

    explicit DeviceLinkWorker(DeviceLink* link) : m_owner(link), m_watch(new QTimer(this)) {
        m_watch->setSingleShot(true);
        m_watch->setInterval(DeviceLink::watchIntervalMs);
        connect(m_watch, &QTimer::timeout, this, [this] { watchOnce(); });
    }

    void open(const QString& port, double readTimeoutSeconds, int writeLimitMs) {
        if (stopping())
            return;
        m_port = port;
        m_link = std::make_unique<SerIO>();
        m_link->setWriteLimitMs(writeLimitMs);
        m_link->setStopFlag(&m_owner->m_stop);
        if (run(QStringLiteral("The Vidlet device failed: "),
                [&] { m_link->connect(port, 115200, 8, readTimeoutSeconds); }))
            answer([](DeviceLink& link) { Q_EMIT link.connected(); });
    }

    void readOptions() {
        if (!usable())
            return;
        const QStringList& keys = readBackKeys();
        QStringList unanswered;
        bool heard = false;
        const bool done = run(QStringLiteral("The Vidlet device failed: "), [&] {
            for (const QString& key : keys) {
                if (!readOption(key, heard))
                    unanswered << key;
                // Whatever sits on this port does not talk; seven more keys would only repeat
                // the wait.
                if (!heard)
                    return;
            }
        });
        if (!done)
            return;
        if (!heard || unanswered.size() == keys.size()) {
            diag(heard ? QStringLiteral("No option got a reply from %1: it is not a Vidlet")
                             .arg(m_port)
                       : QStringLiteral("Nothing came from %1: it is not a Vidlet").arg(m_port));
            m_unusable = true;
            m_watch->stop();
            m_link->abandon();
            answer([port = m_port, heardNothing = !heard](DeviceLink& link) {
                Q_EMIT link.notVidlet(port, heardNothing);
            });
            return;
        }
        if (!unanswered.isEmpty())
            diag(QStringLiteral("No reply for ") + unanswered.join(QStringLiteral(", ")) +
                 QStringLiteral("; keeping the values shown"));
        answer([unanswered](DeviceLink& link) { Q_EMIT link.readBackDone(unanswered); });
    }

    void write(const QString& command) {
        if (!usable())
            return;
        const bool sent = run(QStringLiteral("Could not send ") + command + QStringLiteral(": "),
                              [&] { send(command); });
        if (sent)
            answer([command](DeviceLink& link) { Q_EMIT link.written(command); });
    }

    void startWatch() {
        if (usable() && !m_watching) {
            m_watching = true;
            m_watch->start();
        }
    }

    // The last request: the port goes without waiting for what the device has not taken, and
    // the watch stops, so that nothing of the worker is left running on its thread.
    void shutdown() {
        m_watch->stop();
        if (m_link)
            m_link->abandon();
        m_link.reset();
        std::lock_guard lock(m_shutdownMutex);
        m_shutDown = true;
        m_shutdownDone.notify_all();
    }
    // On the owner's thread: returns once shutdown() has run.
    void waitForShutdown() {
        std::unique_lock lock(m_shutdownMutex);
        m_shutdownDone.wait(lock, [this] { return m_shutDown; });
    }

protected:
    bool event(QEvent* event) override {
        return QueuedCall::deliver(event, m_owner->m_requestsPosted) || QObject::event(event);
    }

private:
    void answer(Answer a) {
        DeviceLink* link = m_owner;
        // The link outlives its worker's thread, so the call always finds it; the link drops
        // the answer itself once it has been closed.
        QueuedCall::post(link, link->m_answersPosted,
                         [link, a = std::move(a)] { link->deliver(a); });
    }

    bool stopping() const { return m_owner->m_stop.load(); }
    bool usable() const { return m_link && !m_unusable && !stopping(); }

    // Runs one step of the protocol. A stop ends it quietly; a port that does not open or a
    // device that does not take a write makes the link unusable; any other serial error is
    // printed with `context` and reported. True when the step went through.
    template <class Step>
    bool run(const QString& context, Step&& step) {
        try {
            step();
            return true;
        } catch (const SerialStopped&) {
        } catch (const SerialOpenError& e) {
            m_unusable = true;
            answer([port = e.port(), reason = e.reason()](DeviceLink& link) {
                Q_EMIT link.openFailed(port, reason);
            });
        } catch (const SerialTimeoutError& e) {
            diag(context + e.message());
            m_unusable = true;
            m_watch->stop();
            m_link->abandon();
            const int limitMs = m_link->writeLimitMs();
            answer([port = m_port, limitMs](DeviceLink& link) {
                Q_EMIT link.failed(port, QStringLiteral("The device did not take the data within "
                                                        "%1 s.")
                                             .arg(limitMs / 1000.0));
            });
        } catch (const SerialError& e) {
            diag(context + e.message());
            answer([reason = e.message()](DeviceLink& link) { Q_EMIT link.serialError(reason); });
        }
        return false;
    }

    void send(const QString& command) {
        // A stop between two commands sends and prints nothing more.
        if (stopping())
            throw SerialStopped();
        diag(QStringLiteral("\n\rWriting serial command: \"") + command + QLatin1Char('"'));
        m_link->write(command.toUtf8());
    }

    // Asks for one option and reports its value; false when no value could be read (the option
    // keeps its value). `heard` becomes true once any byte has come.
    bool readOption(const QString& key, bool& heard) {
        send(getCommand(key));
        const OptionReply reply = readReply(
            key,
            [this, &heard] {
                QByteArray line = m_link->readLine();
                heard = heard || !line.isEmpty();
                return line;
            },
            [](const QString& problem) { diag(problem); });
        if (reply.kind == OptionReply::Kind::Missing)
            return false;
        if (reply.kind == OptionReply::Kind::Malformed) {
            diag(reply.problem + QStringLiteral("; keeping the value shown"));
            return false;
        }
        double value = 0;
        if (key == volumeKey) {
            // The whole reply line, its line end included.
            diag(reply.line);
            const std::optional<double> volume = volumeFromText(reply.valueText);
            if (!volume) {
                diag(QStringLiteral("The volume \"%1\" is not a number; keeping the value shown")
                         .arg(reply.valueText));
                return false;
            }
            value = *volume;
        } else {
            diag(reply.valueText);
            value = isOn(reply.valueText) ? 1 : 0;
        }
        answer([key, value](DeviceLink& link) { Q_EMIT link.readBack(key, value); });
        return true;
    }

    void watchOnce() {
        if (!usable())
            return;
        try {
            m_link->readLine();  // whatever the device says unasked is dropped
        } catch (const SerialStopped&) {
            return;
        } catch (const SerialError& e) {
            diag(QStringLiteral("The Vidlet device is gone: ") + e.message());
            m_unusable = true;
            m_link->abandon();
            answer([reason = e.message()](DeviceLink& link) { Q_EMIT link.disconnected(reason); });
            return;
        }
        m_watch->start();
    }

    DeviceLink* m_owner;
    QTimer* m_watch;
    std::mutex m_shutdownMutex;
    std::condition_variable m_shutdownDone;
    bool m_shutDown = false;
    std::unique_ptr<SerIO> m_link;
    QString m_port;
    bool m_unusable = false;
    bool m_watching = false;
};

DeviceLink::DeviceLink(QObject* parent)
    : QObject(parent),
      m_worker(std::make_unique<DeviceLinkWorker>(this)),
      m_owner(std::make_unique<ThreadOwner>(QStringLiteral("Device link"))) {
    m_worker->moveToThread(m_owner->thread());
    m_owner->startEventLoop();
}

DeviceLink::~DeviceLink() {
    close();
}

void DeviceLink::setWriteLimitMs(int ms) {
    m_writeLimitMs = ms;
}

void DeviceLink::post(std::function<void(DeviceLinkWorker&)> request) {
    if (m_closed)
        return;
    DeviceLinkWorker* worker = m_worker.get();
    QueuedCall::post(worker, m_requestsPosted,
                     [worker, request = std::move(request)] { request(*worker); });
}

bool DeviceLink::event(QEvent* event) {
    return QueuedCall::deliver(event, m_answersPosted) || QObject::event(event);
}

void DeviceLink::open(const QString& port, double readTimeoutSeconds) {
    post([port, readTimeoutSeconds, limit = m_writeLimitMs](DeviceLinkWorker& w) {
        w.open(port, readTimeoutSeconds, limit);
    });
}

void DeviceLink::readOptions() {
    post([](DeviceLinkWorker& w) { w.readOptions(); });
}

void DeviceLink::write(const QString& command) {
    post([command](DeviceLinkWorker& w) { w.write(command); });
}

void DeviceLink::startWatch() {
    post([](DeviceLinkWorker& w) { w.startWatch(); });
}

void DeviceLink::deliver(const std::function<void(DeviceLink&)>& answer) {
    // An answer may close the link (its owner drops it); the later ones are not delivered then.
    if (!m_closed)
        answer(*this);
}

void DeviceLink::close() {
    if (m_closed)
        return;
    m_closed = true;
    // Cuts short whatever the worker waits for; the requests still queued see the flag and
    // return, and the last one closes the port. The worker's thread is only told to end once
    // that call has run, so nothing is still being posted to it while it goes.
    m_stop = true;
    DeviceLinkWorker* worker = m_worker.get();
    QueuedCall::post(worker, m_requestsPosted, [worker] { worker->shutdown(); });
    worker->waitForShutdown();
    m_owner->stop();
    m_worker.reset();
}
