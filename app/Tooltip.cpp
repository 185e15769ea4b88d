#include "app/Tooltip.h"

#include "app/Appearance.h"
#include "app/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

void TipClock::start(QTimer* delay) {
    delay->start();
}

CreateToolTip::CreateToolTip(QWidget* widget_, const QString& text_, AppearanceReader* appearance)
    : QObject(widget_), widget(widget_), text(text_), m_appearance(appearance) {
    // Enter, leave and a press reach the filter before the control itself, which still acts.
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

bool CreateToolTip::eventFilter(QObject* watched, QEvent* event) {
    // A disabled control never sees a press; while a tip is pending or open, a press anywhere
    // over the control is watched for at the application instead.
    if (watched != widget && (event->type() == QEvent::MouseButtonPress ||
                              event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (widget->isVisible() &&
            widget->rect().contains(widget->mapFromGlobal(press->globalPosition().toPoint()))) {
            m_pressedSinceEnter = true;
            leave();
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched == widget) {
        switch (event->type()) {
            case QEvent::Enter:
                // Closing the tip after a press makes the toolkit report the pointer entering
                // the control again; it has not left, so no new tip until it really does.
                if (!m_pressedSinceEnter)
                    enter();
                break;
            case QEvent::Leave:
                m_pressedSinceEnter = false;
                leave();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                m_pressedSinceEnter = true;
                leave();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CreateToolTip::enter() {
    schedule();
}

void CreateToolTip::leave() {
    unschedule();
    hidetip();
    watchPresses(false);
}

void CreateToolTip::watchPresses(bool on) {
    if (on == m_watchingPresses)
        return;
    m_watchingPresses = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void CreateToolTip::schedule() {
    unschedule();
    watchPresses(true);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(waittime);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (id == timer)
            id.clear();
        timer->deleteLater();
        showtip();
    });
    id = timer;
    static TipClock realClock;
    (m_clock ? m_clock : &realClock)->start(timer);
}

void CreateToolTip::unschedule() {
    QTimer* timer = id;
    id.clear();
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

void CreateToolTip::showtip() {
    const QPoint pointer = QCursor::pos();
    hidetip();

    const bool light = !m_appearance || theme::isLight(m_appearance->read());
    auto* window = new QWidget(widget, Qt::ToolTip | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("toolTipWindow"));
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(window);
    label->setObjectName(QStringLiteral("toolTipLabel"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
#ifdef Q_OS_MACOS
    label->setText(text);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(11);
    label->setFont(font);
    layout->setContentsMargins(5, 5, 5, 5);
    const QString background = light ? QStringLiteral("#ffffff") : QStringLiteral("#3f3f3f");
    const int border = 0;
#else
    label->setText(QLatin1Char(' ') + text + QLatin1Char(' '));
    layout->setContentsMargins(0, 0, 0, 0);
    const QString background = light ? QStringLiteral("#FFFFE1") : QStringLiteral("#3f3f3f");
    const int border = 1;
#endif
    // Plain look: a background and a border, and the palette's text colour.
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: %2px solid; }")
                             .arg(background)
                             .arg(border));
    // Lines wrap at wraplength; a shorter text keeps its own width.
    const int natural =
        QFontMetrics(label->font()).horizontalAdvance(label->text()) + 2 * border + 2;
    if (natural > wraplength) {
        label->setWordWrap(true);
        label->setFixedWidth(wraplength);
    }
    layout->addWidget(label);
    window->adjustSize();
    window->move(pointer.x(), pointer.y() + 20);
    window->show();
    tw = window;
}

void CreateToolTip::hidetip() {
    QWidget* window = tw;
    tw.clear();
    if (window)
        window->close();
}

QLabel* CreateToolTip::tipLabel() const {
    return tw ? tw->findChild<QLabel*>(QStringLiteral("toolTipLabel")) : nullptr;
}
