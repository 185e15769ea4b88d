#include "common/ThreadOwner.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

// Debian's Qt is not built for the thread checker, and QThread's start, quit and wait order
// things through Qt's own locks, which the checker does not see into. So the thread hands each
// of those steps over once more through locks and atomics of this file: the owner's work before
// the start, the event loop's readiness before the first post, the owner's last posts and its
// quit before the thread takes its event dispatcher down, and the thread's work before the
// owner's wait returns.
class ThreadOwner::Thread : public QThread {
public:
    std::function<void()> work;

    // Before start(): a fresh start.
    void reset() {
        std::lock_guard lock(m_loopMutex);
        m_looping = false;
        m_stopAsked = false;
    }

    // Waits until the thread's event loop can be posted to (its event dispatcher is made on the
    // thread as it starts).
    void waitUntilLooping() {
        std::unique_lock lock(m_loopMutex);
        m_loopChanged.wait(lock, [this] { return m_looping; });
    }

    // Asks the event loop to end. Qt's quit wakes the loop's dispatcher, which the thread then
    // takes down as it ends.
    void stopLoop() {
        quit();
        std::lock_guard lock(m_loopMutex);
        m_stopAsked = true;
        m_loopChanged.notify_all();
    }

    void join() {
        QThread::wait();
        takeOverWork();
    }
    // Orders what the work did before the caller, once the thread has ended.
    void takeOverWork() const { (void)m_ended.load(std::memory_order_acquire); }

protected:
    void run() override {
        if (!work) {
            {
                std::lock_guard lock(m_loopMutex);
                m_looping = true;
                m_loopChanged.notify_all();
            }
            exec();
            // The loop ends on the owner's quit; the thread ends after its stopLoop() is done.
            std::unique_lock lock(m_loopMutex);
            m_loopChanged.wait(lock, [this] { return m_stopAsked; });
        } else {
            try {
                work();
            } catch (...) {
            }
        }
        m_ended.fetch_add(1, std::memory_order_release);
    }

private:
    std::atomic<int> m_ended{0};
    std::mutex m_loopMutex;
    std::condition_variable m_loopChanged;
    bool m_looping = false;
    bool m_stopAsked = false;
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
        const Thread* thread = m_thread.get();
        QObject::connect(
            m_thread.get(), &QThread::finished, context,
            [alive, thread, done = std::move(done)] {
                if (!alive->load())
                    return;
                thread->takeOverWork();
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
    m_thread->reset();
    m_thread->start();
    m_thread->waitUntilLooping();
}

QThread* ThreadOwner::thread() const {
    return m_thread.get();
}

bool ThreadOwner::isRunning() const {
    return m_thread->isRunning();
}

void ThreadOwner::stop() {
    m_thread->stopLoop();
    m_thread->join();
}

void ThreadOwner::wait() {
    m_thread->join();
}
