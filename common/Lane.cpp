/*
 * Runs one request at a time and keeps at most one waiting. post() outdates earlier requests
 * through supersede(), then startWaiting() starts the new one or leaves it until onRunEnded()
 * calls startWaiting() again. The shared state has no lock, so these calls belong on the context's
 * thread.
 */
#include "common/Lane.h"

#include <utility>

Lane::Lane(const QString& threadName, QObject* context) : m_owner(threadName), m_context(context) {
}

Lane::~Lane() {
    stop();
    m_owner.wait();
}

quint64 Lane::post(int kind, std::function<std::function<void(LaneTask&)>()> start,
                   std::function<void()> apply) {
    const quint64 number = supersede();
    if (m_stopped)
        return number;
    m_waiting = Waiting{number, kind, std::move(start), std::move(apply)};
    m_pendingKind = kind;
    startWaiting();
    return number;
}

quint64 Lane::supersede() {
    ++m_latest;
    m_pendingKind.reset();
    m_waiting.reset();
    if (m_task)
        m_task->end();
    return m_latest;
}

void Lane::stop() {
    m_stopped = true;
    supersede();
}

void Lane::wait() {
    m_owner.wait();
}

void Lane::startWaiting() {
    if (m_running || !m_waiting || m_stopped)
        return;
    Waiting next = std::move(*m_waiting);
    m_waiting.reset();
    std::function<void(LaneTask&)> work = next.start();
    auto task = std::make_shared<LaneTask>();
    m_task = task;
    m_running = true;
    m_runningKind = next.kind;
    const quint64 number = next.number;
    std::function<void()> apply = std::move(next.apply);
    m_owner.run([work = std::move(work), task] { work(*task); }, m_context,
                [this, number, apply = std::move(apply)] { onRunEnded(number, apply); });
}

void Lane::onRunEnded(quint64 number, std::function<void()> apply) {
    m_owner.wait();
    m_running = false;
    m_task.reset();
    if (number == m_latest && !m_stopped) {
        // Cleared before apply(), which may post a new request whose pending kind must survive.
        m_pendingKind.reset();
        apply();
    }
    // Does nothing when apply() has already started a request, since m_running is set again.
    startWaiting();
    if (m_onEnded)
        m_onEnded();
}
