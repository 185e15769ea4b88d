#include "device/DeviceLink.h"

#include "common/Diagnostics.h"
#include "common/SerIO.h"
#include "device/DeviceProtocol.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace DeviceProtocol;

class DeviceLinkWorker;

// The two queues between the owner's thread and the link's, under one lock: requests go in,
// answers come out, and what crosses between the threads is handed over here. A signal only
// says that there is something to take. It belongs to the owner and outlives the link's thread.
class DeviceLinkMailbox : public QObject {
    Q_OBJECT

public:
    using Request = std::function<void(DeviceLinkWorker&)>;
    using Answer = std::function<void(DeviceLink&)>;

    using QObject::QObject;

    void postRequest(Request request) {
        bool listening = false;
        {
            QMutexLocker lock(&m_lock);
            m_requests.push_back(std::move(request));
            listening = m_listening;
        }
        // Until the worker listens, its thread's event queue may still be being set up; the
        // worker takes what was queued when it starts listening.
        if (listening)
            Q_EMIT requestsPosted();
    }
    // The worker's thread is ready for the signal (called there, before it takes what is
    // queued).
    void startListening() {
        QMutexLocker lock(&m_lock);
        m_listening = true;
    }
    std::optional<Request> takeRequest() {
        QMutexLocker lock(&m_lock);
        if (m_requests.empty())
            return std::nullopt;
        Request request = std::move(m_requests.front());
        m_requests.pop_front();
        return request;
    }
    void postAnswer(Answer answer) {
        {
            QMutexLocker lock(&m_lock);
            m_answers.push_back(std::move(answer));
        }
        Q_EMIT answersPosted();
    }
    std::deque<Answer> takeAnswers() {
        QMutexLocker lock(&m_lock);
        return std::exchange(m_answers, {});
    }

Q_SIGNALS:
    void requestsPosted();
    void answersPosted();

private:
    QMutex m_lock;
    std::deque<Request> m_requests;
    std::deque<Answer> m_answers;
    bool m_listening = false;
};

// Lives on the link's thread, and everything it holds (the port, the watch) is touched there
// alone.
class DeviceLinkWorker : public QObject {
public:
    DeviceLinkWorker(DeviceLink* link, DeviceLinkMailbox* mailbox)
        : m_owner(link), m_mailbox(mailbox), m_watch(new QTimer(this)) {
        m_watch->setSingleShot(true);
        m_watch->setInterval(DeviceLink::watchIntervalMs);
        connect(m_watch, &QTimer::timeout, this, [this] { watchOnce(); });
        connect(mailbox, &DeviceLinkMailbox::requestsPosted, this, [this] { serveRequests(); });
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
    // the thread's event loop ends.
    void shutdown() {
        m_watch->stop();
        if (m_link)
            m_link->abandon();
        m_link.reset();
        QThread::currentThread()->quit();
    }

    void serveRequests() {
        while (std::optional<DeviceLinkMailbox::Request> request = m_mailbox->takeRequest())
            (*request)(*this);
    }

private:
    void answer(DeviceLinkMailbox::Answer a) { m_mailbox->postAnswer(std::move(a)); }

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
    DeviceLinkMailbox* m_mailbox;
    QTimer* m_watch;
    std::unique_ptr<SerIO> m_link;
    QString m_port;
    bool m_unusable = false;
    bool m_watching = false;
};

// The link's thread. The worker is made, run and destroyed on it, so that nothing of the worker
// is touched anywhere else; the thread's end is handed back through a lock the owner takes once
// it has waited, which shows the hand-back also to checkers that do not see into Qt's wait.
class DeviceLinkThread : public QThread {
public:
    DeviceLinkThread(DeviceLink* link, DeviceLinkMailbox* mailbox)
        : m_link(link), m_mailbox(mailbox) {
        setObjectName(QStringLiteral("Device link"));
    }

    void join() {
        wait();
        QMutexLocker lock(&m_ended);
    }

    // The owner's close has posted its last request, and with it the last event the owner sends
    // to this thread.
    void closePosted() {
        m_closePosted.store(true);
        m_closePosted.notify_all();
    }

protected:
    void run() override {
        {
            DeviceLinkWorker worker(m_link, m_mailbox);
            m_mailbox->startListening();
            worker.serveRequests();  // what was asked before the worker listened
            exec();
            // The shutdown request can be served while the owner is still posting it. The
            // worker's end drops the events still queued for it, and the thread's end takes down
            // its event queue and dispatcher, so both wait until the owner is done with them
            // (which also shows checkers that the posting came first).
            m_closePosted.wait(false);
        }
        QMutexLocker lock(&m_ended);
    }

private:
    DeviceLink* m_link;
    DeviceLinkMailbox* m_mailbox;
    QMutex m_ended;
    std::atomic<bool> m_closePosted{false};
};

DeviceLink::DeviceLink(QObject* parent) : QObject(parent) {
    m_mailbox = new DeviceLinkMailbox(this);
    connect(m_mailbox, &DeviceLinkMailbox::answersPosted, this, &DeviceLink::deliverAnswers,
            Qt::QueuedConnection);
    m_thread = new DeviceLinkThread(this, m_mailbox);
    m_thread->start();
}

DeviceLink::~DeviceLink() {
    close();
}

void DeviceLink::setWriteLimitMs(int ms) {
    m_writeLimitMs = ms;
}

void DeviceLink::open(const QString& port, double readTimeoutSeconds) {
    if (!m_closed)
        m_mailbox->postRequest(
            [port, readTimeoutSeconds, limit = m_writeLimitMs](DeviceLinkWorker& w) {
                w.open(port, readTimeoutSeconds, limit);
            });
}

void DeviceLink::readOptions() {
    if (!m_closed)
        m_mailbox->postRequest([](DeviceLinkWorker& w) { w.readOptions(); });
}

void DeviceLink::write(const QString& command) {
    if (!m_closed)
        m_mailbox->postRequest([command](DeviceLinkWorker& w) { w.write(command); });
}

void DeviceLink::startWatch() {
    if (!m_closed)
        m_mailbox->postRequest([](DeviceLinkWorker& w) { w.startWatch(); });
}

void DeviceLink::deliverAnswers() {
    for (const DeviceLinkMailbox::Answer& a : m_mailbox->takeAnswers()) {
        // An answer may close the link (its owner drops it); the rest are not delivered then.
        if (m_closed)
            return;
        a(*this);
    }
}

void DeviceLink::close() {
    if (m_closed)
        return;
    m_closed = true;
    // Cuts short whatever the thread waits for; the requests still queued see the flag and
    // return, and the last one closes the port and ends the thread.
    m_stop = true;
    m_mailbox->postRequest([](DeviceLinkWorker& w) { w.shutdown(); });
    m_thread->closePosted();
    m_thread->join();
    delete m_thread;
    m_thread = nullptr;
}

#include "DeviceLink.moc"
