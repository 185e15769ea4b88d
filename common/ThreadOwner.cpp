#include "common/ThreadOwner.h"

#include <QThread>

class ThreadOwner::Thread : public QThread {
public:
    std::function<void()> work;

    // Waits for the thread, and takes over what it did: QThread's own wait orders that through
    // Qt's locks, which the thread checker does not see into, so the end is handed over once
    // more through an atomic of this file.
    void join() {
        QThread::wait();
        (void)ended.load(std::memory_order_acquire);
    }

protected:
    void run() override {
        if (!work) {
            exec();
        } else {
            try {
                work();
            } catch (...) {
            }
        }
        ended.fetch_add(1, std::memory_order_release);
    }

private:
    std::atomic<int> ended{0};
};

ThreadOwner::ThreadOwner(const QString& name) : m_thread(std::make_unique<Thread>()) {
    m_thread->setObjectName(name);
}

ThreadOwner::~ThreadOwner() {
    m_alive->store(false);
    stop();
}

void ThreadOwner::run(std::function<void()> work, QObject* context, std::function<void()> done) {
    Q_ASSERT(!m_thread->isRunning());
    m_thread->join();
    QObject::disconnect(m_thread.get(), &QThread::finished, nullptr, nullptr);
    m_thread->work = work ? std::move(work) : [] {};
    if (context && done) {
        // A queued call outlives its sender; the flag drops it once the owner has gone.
        std::shared_ptr<std::atomic<bool>> alive = m_alive;
        QObject::connect(
            m_thread.get(), &QThread::finished, context,
            [alive, done = std::move(done)] {
                if (alive->load())
                    done();
            },
            Qt::QueuedConnection);
    }
    m_thread->start();
}

void ThreadOwner::startEventLoop() {
    Q_ASSERT(!m_thread->isRunning());
    m_thread->join();
    QObject::disconnect(m_thread.get(), &QThread::finished, nullptr, nullptr);
    m_thread->work = nullptr;
    m_thread->start();
}

QThread* ThreadOwner::thread() const {
    return m_thread.get();
}

bool ThreadOwner::isRunning() const {
    return m_thread->isRunning();
}

void ThreadOwner::stop() {
    m_thread->quit();
    m_thread->join();
}

void ThreadOwner::wait() {
    m_thread->join();
}
