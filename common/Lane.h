// A lane where the latest request wins: one piece of work at a time on a thread of the lane's
// own (a ThreadOwner), over a copy of what it needs, its value handed back on the context's
// thread. Each request has a number; a newer one ends the running work early (the FFmpeg run
// held in its task's slot is terminated, its stop flag set), replaces the one that waits, and
// the value of every older request is dropped instead of applied.
//
// The work of a request is built on the context's thread when its turn comes, not when it is
// asked for, so that it copies what it needs as it stands when it starts.
#pragma once

#include "common/FfmpegProcess.h"
#include "common/ThreadOwner.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What a piece of work is handed on the lane's thread: the slot that holds its FFmpeg runs and
// whether it was asked to end early. A work that ends early returns what it has; its value is
// not applied.
class LaneTask {
public:
    ProcessSlot& slot() { return m_slot; }
    bool endRequested() const { return m_end.load(); }
    const std::atomic<bool>& endFlag() const { return m_end; }
    // A newer request or stop: the run held in the slot is asked to end and killed after the
    // grace time if it does not (waited for elsewhere: the caller never waits), and every run
    // held after this is ended as soon as it exists.
    void end() {
        m_end = true;
        m_slot.endHeld();
        m_slot.close();
    }

private:
    ProcessSlot m_slot;
    std::atomic<bool> m_end{false};
};

class Lane {
public:
    // `context` is the object whose thread builds the work and takes the values (the GUI
    // thread's part that owns the lane); it outlives the lane.
    Lane(const QString& threadName, QObject* context);
    // stop(), then waits for the thread.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    template <class Result>
    using Work = std::function<Result(LaneTask&)>;

    // A new request, of a kind the owner tells apart (kind()). `start` runs on the context's
    // thread when the request's turn comes (at once when nothing runs) and returns the work,
    // which then runs on the lane's thread; `apply` is given its value on the context's thread,
    // unless a newer request or stop() came first. An exception out of the work drops its
    // value. Returns the request's number.
    template <class Result>
    quint64 request(int kind, std::function<Work<Result>()> start,
                    std::function<void(Result&&)> apply) {
        auto value = std::make_shared<std::optional<Result>>();
        return post(
            kind,
            [start = std::move(start), value]() -> std::function<void(LaneTask&)> {
                Work<Result> work = start();
                return
                    [work = std::move(work), value](LaneTask& task) { value->emplace(work(task)); };
            },
            [apply = std::move(apply), value] {
                if (*value)
                    apply(std::move(**value));
            });
    }

    // A newer number without work: what runs ends early, what waits is dropped, and no value
    // of theirs is applied.
    quint64 supersede();
    // As supersede(), and nothing starts any more.
    void stop();
    // Waits until the running work's thread has ended.
    void wait();

    // The number of the latest request.
    quint64 latest() const { return m_latest; }
    // The latest request runs or waits: its value is still to come.
    bool pending() const { return m_pendingKind.has_value(); }
    // The latest request's kind, while it is pending.
    std::optional<int> pendingKind() const { return m_pendingKind; }
    // A piece of work runs (maybe one whose value is dropped), or a request waits.
    bool busy() const { return m_running || m_waiting; }
    bool running() const { return m_running; }
    // The kind of the work that runs (maybe superseded).
    std::optional<int> runningKind() const {
        return m_running ? std::optional<int>(m_runningKind) : std::nullopt;
    }

    // Called on the context's thread after each run has ended, once its value was applied (or
    // dropped) and the next request has started.
    void setOnEnded(std::function<void()> ended) { m_onEnded = std::move(ended); }

private:
    struct Waiting {
        quint64 number = 0;
        int kind = 0;
        std::function<std::function<void(LaneTask&)>()> start;
        std::function<void()> apply;
    };
    quint64 post(int kind, std::function<std::function<void(LaneTask&)>()> start,
                 std::function<void()> apply);
    void startWaiting();
    void onRunEnded(quint64 number, std::function<void()> apply);

    ThreadOwner m_owner;
    QObject* m_context;
    quint64 m_latest = 0;
    std::optional<int> m_pendingKind;
    bool m_running = false;
    int m_runningKind = 0;
    bool m_stopped = false;
    std::shared_ptr<LaneTask> m_task;  // the running work's
    std::optional<Waiting> m_waiting;
    std::function<void()> m_onEnded;
};
