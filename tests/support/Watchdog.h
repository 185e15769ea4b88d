// Runs an action on a thread of its own once a time has passed, unless the watchdog is
// destroyed first. It frees a thread that waits for ever (a test's read, a GUI thread held by a
// blocking call), which no timer on that thread could do.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Watchdog {
public:
    Watchdog(std::chrono::milliseconds after, std::function<void()> action)
        : m_thread([this, after, action = std::move(action)] {
              std::unique_lock lock(m_mutex);
              if (!m_cv.wait_for(lock, after, [this] { return m_disarmed; })) {
                  m_fired = true;
                  action();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool fired() const { return m_fired.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_disarmed = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};
