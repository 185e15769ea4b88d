#include "common/ThreadOwner.h"

#include <QThread>

class ThreadOwner::Thread : public QThread {
public:
    std::function<void()> work;

protected:
    void run() override {
        if (!work) {
            exec();
            return;
        }
        try {
            work();
        } catch (...) {
        }
    }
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
    m_thread->wait();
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
    m_thread->wait();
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
    m_thread->wait();
}

void ThreadOwner::wait() {
    m_thread->wait();
}
