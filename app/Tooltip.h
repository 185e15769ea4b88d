// Hover tooltips: when the pointer rests on a control for 800 ms, a small borderless window with a
// short text opens 20 pixels below the pointer; it closes when the pointer leaves the control or a
// mouse button is pressed on it. One object per control, owned by the control.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class AppearanceReader;
class QLabel;
class QTimer;
class QWidget;

// Starts the hover delay's single-shot timer, its interval already set. The tips share the real
// clock, which starts it at once; a test gives one of its own that holds the timer until the
// test lets the delay end, so that "not yet" never depends on the machine's speed.
class TipClock {
public:
    virtual ~TipClock() = default;
    virtual void start(QTimer* delay);
};

class CreateToolTip : public QObject {
    Q_OBJECT

public:
    // `appearance` decides the tip's colours at the moment it shows (it may be null: light).
    CreateToolTip(QWidget* widget, const QString& text = QStringLiteral("widget info"),
                  AppearanceReader* appearance = nullptr);

    int waittime = 800;    // hover delay in milliseconds
    int wraplength = 300;  // line width at which the text wraps, in pixels
    QWidget* widget;
    QString text;
    QPointer<QTimer> id;   // the pending hover timer
    QPointer<QWidget> tw;  // the open tip window

    void enter();
    void leave();
    void schedule();
    void unschedule();
    void showtip();
    void hidetip();

    // The label inside the open tip, for tests.
    QLabel* tipLabel() const;
    // The clock the hover delay runs on from the next hover on (null: the real one).
    void setClock(TipClock* clock) { m_clock = clock; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchPresses(bool on);

    AppearanceReader* m_appearance;
    TipClock* m_clock = nullptr;
    bool m_pressedSinceEnter = false;
    bool m_watchingPresses = false;
};
