#include "app/StatusLine.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    // The lines are laid out here, at the width the layout gives; the label's own wrapping
    // would let a third line run out of the row.
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kLines * fontMetrics().lineSpacing());
}

void StatusLine::setText(const QString& text) {
    QLabel::setText(text);
    fit();
    update();
}

void StatusLine::fit() {
    const int width = qMax(1, contentsRect().width() - 2 * margin());
    const QFontMetrics fm = fontMetrics();
    // One paragraph: a line break in a reason is a space here.
    QString paragraph = text();
    paragraph.replace(QLatin1Char('\n'), QLatin1Char(' '));

    QStringList lines;
    bool elided = false;
    QTextLayout layout(paragraph, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < kLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (n == kLines - 1) {
            // The last line takes the rest of the text, shortened when it does not fit.
            const QString rest = paragraph.mid(line.textStart()).trimmed();
            const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            elided = shown != rest;
            lines << shown;
        } else {
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    m_fitted = text();
    m_shown = lines.join(QLatin1Char('\n'));
    m_elided = elided;
    setToolTip(elided ? QLabel::text() : QString());
}

void StatusLine::paintEvent(QPaintEvent*) {
    // QLabel::setText is not virtual: a text set through a QLabel pointer is fitted here.
    if (text() != m_fitted)
        fit();
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), m_shown,
                          foregroundRole());
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void StatusLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        setFixedHeight(kLines * fontMetrics().lineSpacing());
        fit();
    }
}
