// A serial-port enumeration that lists the ports a test gives it.
#pragma once

#include "common/SerialPorts.h"

#include <QMutex>

// Hands back a preset port list and counts how often it was asked; one mutex guards both, so a
// test can swap the list while another thread enumerates.
class FakePorts : public PortEnumerator {
public:
    QList<PortRecord> ports() const override {
        QMutexLocker lock(&m_mutex);
        ++m_calls;
        return m_ports;
    }
    void setPorts(QList<PortRecord> ports) {
        QMutexLocker lock(&m_mutex);
        m_ports = std::move(ports);
    }
    int calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    mutable QMutex m_mutex;
    QList<PortRecord> m_ports;
    mutable int m_calls = 0;
};
