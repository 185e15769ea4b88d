// An on/off check button drawn as a sliding switch with its text beside it. Colours come from
// the palette, so the light and dark theme variants apply to it like to any other control.
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

class SwitchButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent* event) override;

private:
    QRect trackRect() const;
    int trackHeight() const;
    // Slides the knob towards where the checked state puts it.
    void followCheckedState();

    qreal m_knob = 0.0;  // where the knob stands, 0 (off) to 1 (on); it slides after each change
    QVariantAnimation* m_slide = nullptr;
};
