/*
 * Implements the drop frame and the picture canvas of the preview area. The frame accepts a drag
 * only while it carries at least one local file, and a drop sends the local paths on as one text
 * through the dropped signal. The canvas keeps the latest picture and its offset and draws both on
 * each repaint.
 */
#include "source/PreviewWidgets.h"

#include "common/DropData.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    }
    return paths;
}
}  // namespace

PreviewArea::PreviewArea(const QSize& size, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    // The area keeps its size whatever it holds and whichever model is chosen.
    setFixedSize(size);
    setAcceptDrops(true);
}

void PreviewArea::dragEnterEvent(QDragEnterEvent* event) {
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void PreviewArea::dragMoveEvent(QDragMoveEvent* event) {
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void PreviewArea::dropEvent(QDropEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    Q_EMIT dropped(dropDataFromPaths(paths));
}

PreviewCanvas::PreviewCanvas(const QSize& size, const QColor& background, QWidget* parent)
    : QWidget(parent), m_background(background) {
    setFixedSize(size);
    // Tells Qt that paintEvent covers the whole widget, so Qt does not erase it first. The
    // background fill there must stay, or old pixels would remain around a smaller picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewCanvas::setPicture(const QImage& picture, const QPoint& offset) {
    m_picture = picture;
    m_offset = offset;
    update();
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (!m_picture.isNull())
        painter.drawImage(m_offset, m_picture);  // unscaled
}
