// The one way a thread is started: an owner that holds the thread and, when it goes, asks it
// to stop and waits for it, so no thread outlives what it works on.
//
// A thread either runs one piece of work and ends (run()), or runs an event loop for worker
// objects moved onto it (startEventLoop(), then QObject::moveToThread(thread())). Telling the
// work itself to finish (a stop flag, ending a child process) is the work's business; the owner
// only quits the event loop and waits.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

class ThreadOwner {
public:
    explicit ThreadOwner(const QString& name);
    // stop().
    ~ThreadOwner();
    ThreadOwner(const ThreadOwner&) = delete;
    ThreadOwner& operator=(const ThreadOwner&) = delete;

    // Runs `work` on the thread; the thread ends when it returns. With a `context`, `done` is
    // then called on the context's thread (queued), unless the owner or the context has gone
    // first. An exception out of `work` is swallowed: the work reports its own failures. The
    // previous run must have ended (wait() for it).
    void run(std::function<void()> work, QObject* context = nullptr,
             std::function<void()> done = {});
    // Starts an event loop on the thread, for worker objects moved to thread(); stop() ends it
    // (the thread ends with stop() alone). Returns once the thread runs, so that what is posted
    // to it from then on finds it ready.
    void startEventLoop();

    QThread* thread() const;
    bool isRunning() const;
    // Quits the event loop (if one runs) and waits until the thread has ended. Safe to call
    // more than once and on an owner that never started.
    void stop();
    // Waits until the thread has ended, without asking anything of it.
    void wait();

private:
    class Thread;
    std::unique_ptr<Thread> m_thread;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
