#include "app/VolumeScale.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <cmath>

VolumeScale::VolumeScale(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, kSteps);
    setSingleStep(kSteps / 100);
    setPageStep(kSteps / 10);
    // Not in the keyboard focus order: the keys would change the value without writing it.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (m_settingValue)
            return;
        m_value = position * 100.0 / kSteps;
        Q_EMIT realValueMoved(m_value);
    });
}

void VolumeScale::setRealValue(double value) {
    m_value = std::isfinite(value) ? qBound(0.0, value, 100.0) : 0.0;
    m_settingValue = true;
    setValue(int(std::lround(m_value * kSteps / 100.0)));
    m_settingValue = false;
}

void VolumeScale::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            // Jump to the click, then let the slider start dragging from there.
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
            const int span = qMax(1, groove.width() - handle.width());
            const int x = int(event->position().x()) - groove.x() - handle.width() / 2;
            setValue(
                QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, opt.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

void VolumeScale::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT leftButtonReleased();
}

void VolumeScale::wheelEvent(QWheelEvent* event) {
    // Turning the wheel would move the volume without writing it to the device.
    event->ignore();
}
