/*
 * Lays a canvas, its button, a file list with a separate scroll bar and a loading notice over one
 * grid, around cell (1, 0). The constructor builds all but the notice and leaves the canvas
 * showing. The two show methods swap canvas and list by taking one out of the grid before the
 * other goes into the same cell. The notice shares that cell and exists only between
 * showLoadingNotice and removeLoadingNotice, so its pointer doubles as the flag that the swaps
 * test.
 */
#include "source/SourcePreview.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>

namespace {
// Puts a widget into a cell of a grid, taking it out of any cell it held there before.
void place(QGridLayout* grid, QWidget* widget, int row, int column, Qt::Alignment align = {}) {
    // Taking a widget out of the layout neither deletes nor hides it, and does nothing for one
    // that is not in the grid, so a first placement works too.
    grid->removeWidget(widget);
    grid->addWidget(widget, row, column, align);
}
}  // namespace

SourcePreview::SourcePreview(const QSize& previewSize, QWidget* parent)
    : PreviewArea(previewSize, parent) {
    setObjectName(QStringLiteral("PreviewFrame"));
    previewGrid = new QGridLayout(this);
    previewGrid->setContentsMargins(0, 0, 0, 0);
    previewGrid->setSpacing(0);
#ifdef Q_OS_MACOS
    const QColor canvasBackground(QStringLiteral("#737373"));
#else
    const QColor canvasBackground(Qt::white);
#endif
    PreviewThumbnail = new PreviewCanvas(previewSize, canvasBackground, this);
    PreviewThumbnail->setObjectName(QStringLiteral("PreviewThumbnail"));
    previewGrid->addWidget(PreviewThumbnail, 1, 0);
    thumbnailOpenButton = new QPushButton(QStringLiteral("No Video Selected!"), this);
    thumbnailOpenButton->setObjectName(QStringLiteral("thumbnailOpenButton"));
    previewGrid->addWidget(thumbnailOpenButton, 1, 0, Qt::AlignCenter);
    thumbnailOpenButton->raise();

    // The directory list and its scroll bar: made now, shown in place of the canvas once a
    // directory is chosen. The list's own bar stays hidden; the separate bar follows it both
    // ways.
    filesToConvertModel = new QStringListModel(this);
    PreviewListbox = new QListView(this);
    PreviewListbox->setObjectName(QStringLiteral("PreviewListbox"));
    PreviewListbox->setModel(filesToConvertModel);
    PreviewListbox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewListbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PreviewListbox->hide();
    ListScrollbar = new QScrollBar(Qt::Vertical, this);
    ListScrollbar->setObjectName(QStringLiteral("ListScrollbar"));
    ListScrollbar->hide();
    QScrollBar* inner = PreviewListbox->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, ListScrollbar, [this, inner](int min, int max) {
        ListScrollbar->setRange(min, max);
        // The page step sets the length of the bar's handle, so it has to follow the range.
        ListScrollbar->setPageStep(inner->pageStep());
        ListScrollbar->setSingleStep(inner->singleStep());
    });
    // The two connections do not loop, because setValue signals only a real change: inner moves to
    // 5, the outer bar follows and signals 5, and inner already stands at 5.
    connect(inner, &QScrollBar::valueChanged, ListScrollbar, &QScrollBar::setValue);
    connect(ListScrollbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

    connect(thumbnailOpenButton, &QPushButton::clicked, this, &SourcePreview::openRequested);
}

void SourcePreview::setList(const QStringList& lines) {
    filesToConvertModel->setStringList(lines);
}

// Hiding lasts: no method of this class shows the button again, not even the return to the canvas.
void SourcePreview::hideOpenButton() {
    thumbnailOpenButton->hide();
}

void SourcePreview::showBatchDirectoryList() {
    previewGrid->removeWidget(PreviewThumbnail);
    PreviewThumbnail->hide();
    // Spare room goes to the list's cell, so the bar in column 1 stays narrow at the right edge.
    previewGrid->setColumnStretch(0, 1);
    previewGrid->setRowStretch(1, 1);
    place(previewGrid, PreviewListbox, 1, 0);
    place(previewGrid, ListScrollbar, 1, 1);
    PreviewListbox->show();
    ListScrollbar->show();
    if (loadVideoLabel)
        loadVideoLabel->raise();
}

void SourcePreview::showVideoThumbnail() {
    previewGrid->removeWidget(PreviewListbox);
    previewGrid->removeWidget(ListScrollbar);
    PreviewListbox->hide();
    ListScrollbar->hide();
    place(previewGrid, PreviewThumbnail, 1, 0);
    PreviewThumbnail->show();
    if (loadVideoLabel)
        loadVideoLabel->raise();
}

bool SourcePreview::directoryListShown() const {
    // isHidden tells whether the list itself was hidden; isVisible would also be false while the
    // window around it is not yet shown.
    return !PreviewListbox->isHidden();
}

void SourcePreview::setControlsEnabled(bool enabled) {
    thumbnailOpenButton->setEnabled(enabled);
    setAcceptDrops(enabled);
}

void SourcePreview::showLoadingNotice() {
    // One notice, however many loads are asked for: it cannot be left behind by an earlier one.
    if (!loadVideoLabel) {
        loadVideoLabel = new QLabel(QStringLiteral("Loading video..."), this);
        loadVideoLabel->setObjectName(QStringLiteral("loadVideoLabel"));
        loadVideoLabel->setAutoFillBackground(true);
        loadVideoLabel->setContentsMargins(8, 4, 8, 4);
    }
    place(previewGrid, loadVideoLabel, 1, 0, Qt::AlignCenter);
    loadVideoLabel->show();
    loadVideoLabel->raise();
}

void SourcePreview::removeLoadingNotice() {
    if (!loadVideoLabel)
        return;
    previewGrid->removeWidget(loadVideoLabel);
    delete loadVideoLabel;
    // Deletion is immediate, so the pointer must be cleared here: the swaps would otherwise raise
    // a dead label, and the next load would not make a new one.
    loadVideoLabel = nullptr;
}
