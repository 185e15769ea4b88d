// The one way a thread is started: an owner that holds the thread and, when it goes, asks it
// to stop and waits for it, so no thread outlives what it works on.
//
// A thread either runs one piece of work and ends (run()), or runs an event loop for worker
// objects moved onto it (startEventLoop(), then QObject::moveToThread(thread())). Telling the
// work itself to finish (a stop flag, ending a child process) is the work's business; the owner
// only quits the event loop and waits.
//
// A piece of work runs on a thread the owner joins: the join orders everything the thread did,
// Qt's own clean-up of the thread included, before what the owner does next, also for checkers
// that do not see into Qt's locks.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QThread;

class ThreadOwner {
public:
    explicit ThreadOwner(const QString& name);
    // stop().
    ~ThreadOwner();
    ThreadOwner(const ThreadOwner&) = delete;
    ThreadOwner& operator=(const ThreadOwner&) = delete;

    // Runs `work` on a thread of its own, named as the owner; the thread ends when it returns.
    // With a `context`, `done` is then called on the context's thread (queued, once the thread
    // has been joined), unless the owner or the context has gone or another run has started
    // first. An exception out of `work` is swallowed: the work reports its own failures. Waits
    // for the previous run first. The context must outlive the run (the usual context owns the
    // owner).
    void run(std::function<void()> work, QObject* context = nullptr,
             std::function<void()> done = {});
    // Starts an event loop on the thread, for worker objects moved to thread(); stop() ends it
    // (the thread ends with stop() alone). Returns once the thread runs, so that what is posted
    // to it from then on finds it ready.
    void startEventLoop();

    // The event loop's thread.
    QThread* thread() const;
    // True while a run's work or the event loop runs.
    bool isRunning() const;
    // Quits the event loop (if one runs) and waits until the thread has ended. Safe to call
    // more than once and on an owner that never started.
    void stop();
    // Waits until the thread has ended, without asking anything of it.
    void wait();

private:
    void joinWork();

    class Thread;
    std::unique_ptr<Thread> m_thread;
    QString m_name;
    std::thread m_work;
    std::atomic<bool> m_working{false};
    quint64 m_runs = 0;  // the owner's thread alone
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
