#include "common/ThreadOwner.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

#ifdef Q_OS_WIN
#include <QtGlobal>

namespace {
// Qt keeps the stack of its regular-expression JIT in a thread_local object. In this MinGW
// build, the destructor of that object, run as a worker thread ends, freed through memory the
// thread had already handed back: the window crashed as the first of its workers that had
// matched a pattern ended. Without the JIT, Qt never creates the object, and PCRE2's
// interpreter matches the short texts this program matches just as well. Set before main, so
// before Qt compiles its first pattern, in every program that starts a thread through here.
[[maybe_unused]] const bool regexJitOff = qputenv("QT_ENABLE_REGEXP_JIT", "0");
}  // namespace
#endif

// The event loop's thread. Debian's Qt is not built for the thread checker, and QThread's start,
// quit and wait order things through Qt's own locks, which the checker does not see into. So the
// thread hands each of those steps over once more through locks and atomics of this file: the
// event loop's readiness before the first post, the owner's last posts and its quit before the
// thread takes its event dispatcher down, and the thread's work before the owner's wait returns.
class ThreadOwner::Thread : public QThread {
public:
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
        {
            std::lock_guard lock(m_loopMutex);
            m_looping = true;
            m_loopChanged.notify_all();
        }
        exec();
        {
            // The loop ends on the owner's quit; the thread ends after its stopLoop() is done.
            std::unique_lock lock(m_loopMutex);
            m_loopChanged.wait(lock, [this] { return m_stopAsked; });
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

ThreadOwner::ThreadOwner(const QString& name) : m_thread(std::make_unique<Thread>()), m_name(name) {
    m_thread->setObjectName(name);
}

ThreadOwner::~ThreadOwner() {
    m_alive->store(false);
    stop();
}

void ThreadOwner::run(std::function<void()> work, QObject* context, std::function<void()> done) {
    joinWork();
    const quint64 id = ++m_runs;
    m_working.store(true);
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    m_work = std::thread(
        [this, id, alive, context, work = std::move(work), done = std::move(done)]() mutable {
            QThread::currentThread()->setObjectName(m_name);
            try {
                if (work)
                    work();
            } catch (...) {
            }
            work = nullptr;  // what the work holds goes on this thread
            m_working.store(false);
            if (!context || !done)
                return;
            QMetaObject::invokeMethod(
                context,
                [this, id, alive, done = std::move(done)] {
                    if (!alive->load() || m_runs != id)
                        return;
                    joinWork();  // the thread has posted this as its last step
                    done();
                },
                Qt::QueuedConnection);
        });
}

void ThreadOwner::joinWork() {
    if (m_work.joinable())
        m_work.join();
}

void ThreadOwner::startEventLoop() {
    Q_ASSERT(!m_thread->isRunning());
    joinWork();
    m_thread->join();
    m_thread->reset();
    m_thread->start();
    m_thread->waitUntilLooping();
}

QThread* ThreadOwner::thread() const {
    return m_thread.get();
}

bool ThreadOwner::isRunning() const {
    return m_working.load() || m_thread->isRunning();
}

void ThreadOwner::stop() {
    m_thread->stopLoop();
    m_thread->join();
    joinWork();
}

void ThreadOwner::wait() {
    m_thread->join();
    joinWork();
}
