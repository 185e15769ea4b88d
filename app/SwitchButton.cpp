#include "app/SwitchButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVariantAnimation>

namespace {
constexpr int kSpacing = 8;  // between the switch and its text
constexpr int kMargin = 2;   // room for the focus frame
}  // namespace

SwitchButton::SwitchButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The theme's style sheet can address the switches by this property.
    setProperty("switch", true);

    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(120);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_knob = v.toReal();
        update();
    });
    // Not checkStateSet(): a click changes the state with the button's refresh held back, and
    // checkStateSet() is not called for it; toggled() comes for every change.
    connect(this, &QAbstractButton::toggled, this, [this] { followCheckedState(); });
}

int SwitchButton::trackHeight() const {
    return qMax(14, fontMetrics().height());
}

QRect SwitchButton::trackRect() const {
    const int h = trackHeight();
    return QRect(kMargin, (height() - h) / 2, 2 * h, h);
}

QSize SwitchButton::sizeHint() const {
    const int h = trackHeight();
    const QFontMetrics fm = fontMetrics();
    const int w = kMargin + 2 * h + kSpacing + fm.horizontalAdvance(text()) + kMargin;
    return QSize(w, qMax(h, fm.height()) + 2 * kMargin + 2);
}

QSize SwitchButton::minimumSizeHint() const {
    return sizeHint();
}

bool SwitchButton::hitButton(const QPoint& pos) const {
    // The text belongs to the switch, as with a check box.
    return rect().contains(pos);
}

void SwitchButton::followCheckedState() {
    const qreal target = isChecked() ? 1.0 : 0.0;
    m_slide->stop();
    if (isVisible() && m_knob != target) {
        m_slide->setStartValue(m_knob);
        m_slide->setEndValue(target);
        m_slide->start();
    } else {
        m_knob = target;
        update();
    }
}

void SwitchButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
    else if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const bool hovered = isEnabled() && underMouse();

    // Track: outlined while off, filled with the highlight colour while on; the two blend
    // while the knob slides.
    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2.0;
    const QColor offFill = pal.color(group, QPalette::Base);
    const QColor onFill = pal.color(group, QPalette::Highlight);
    const auto blend = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(
            a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    QColor outline = pal.color(group, QPalette::Text);
    if (!hovered)
        outline.setAlphaF(outline.alphaF() * 0.7);
    p.setPen(QPen(blend(outline, onFill, m_knob), 1.0));
    p.setBrush(blend(offFill, onFill, m_knob));
    p.drawRoundedRect(track, radius, radius);

    // Knob: the text colour on the outlined track, the highlighted-text colour on the filled
    // one.
    const qreal inset = track.height() * (hovered ? 0.18 : 0.22);
    const qreal d = track.height() - 2 * inset;
    const qreal x = track.left() + inset + (track.width() - 2 * inset - d) * m_knob;
    p.setPen(Qt::NoPen);
    p.setBrush(blend(pal.color(group, QPalette::Text), pal.color(group, QPalette::HighlightedText),
                     m_knob));
    p.drawEllipse(QRectF(x, track.top() + inset, d, d));

    // Text.
    const QRect textRect(trackRect().right() + 1 + kSpacing, 0,
                         width() - trackRect().right() - 1 - kSpacing - kMargin, height());
    p.setPen(pal.color(group, QPalette::WindowText));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()
                         ->itemTextRect(fontMetrics(), textRect, Qt::AlignVCenter | Qt::AlignLeft,
                                        isEnabled(), text())
                         .adjusted(-2, -1, 2, 1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
