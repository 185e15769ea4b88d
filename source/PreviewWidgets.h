// The two widgets of the converter tab's preview area: the drop-target frame and the canvas
// that shows one picture (the splash or the latest preview frame) on its background.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QWidget>

// A plain frame of a fixed size that takes files dropped from the desktop. A drop of local
// files is handed on as its data text (see common/DropData.h).
class PreviewArea : public QFrame {
    Q_OBJECT

public:
    explicit PreviewArea(const QSize& size, QWidget* parent = nullptr);

Q_SIGNALS:
    void dropped(const QString& dropData);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// A canvas of a fixed size: its background colour and, on it, one picture with its top-left
// corner at an offset. Drawing a new picture replaces the previous one.
class PreviewCanvas : public QWidget {
    Q_OBJECT

public:
    PreviewCanvas(const QSize& size, const QColor& background, QWidget* parent = nullptr);

    void setPicture(const QImage& picture, const QPoint& offset);
    const QImage& picture() const { return m_picture; }
    QPoint pictureOffset() const { return m_offset; }
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QImage m_picture;
    QPoint m_offset;
};
