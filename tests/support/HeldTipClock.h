// A hover-delay clock for the tooltip tests that holds the tip's timer: the delay ends when the
// test says so, never because the machine was slow.
#pragma once

#include "app/Tooltip.h"

#include <QPointer>
#include <QTimer>

class HeldTipClock : public TipClock {
public:
    void start(QTimer* delay) override { m_held = delay; }
    // The delay of the tip's pending hover ends now; nothing when the hover was given up.
    void elapse(const CreateToolTip& tip) {
        if (m_held && tip.id == m_held)
            m_held->start(0);
    }
    // The interval of the timer held last, -1 when none is.
    int heldInterval() const { return m_held ? m_held->interval() : -1; }

private:
    QPointer<QTimer> m_held;
};
