// The volume scale of the device tab: a horizontal scale with a continuous real value from 0 to
// 100. A click on the groove moves the handle there; releasing the left button is the moment
// the value counts, so the tab listens to leftButtonReleased() rather than to every move.
#pragma once

#include <QSlider>

class VolumeScale : public QSlider {
    Q_OBJECT

public:
    explicit VolumeScale(QWidget* parent = nullptr);

    double realValue() const { return m_value; }
    // Clamps to 0..100 and moves the handle; emits nothing.
    void setRealValue(double value);

Q_SIGNALS:
    // The user moved the handle to a new value.
    void realValueMoved(double value);
    void leftButtonReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static constexpr int kSteps = 10000;  // handle positions over the 0..100 range
    double m_value = 0.0;
    bool m_settingValue = false;
};
