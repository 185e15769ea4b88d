// Source selection's preview area, the widget the converter tab places: the drop-target frame
// with the canvas and its "No Video Selected!" button, the directory's file list with its own
// scroll bar in place of the canvas, and the "Loading video..." notice over them. It shows what
// source selection (source/SourceSelection.h) tells it and hands on the clicks and drops.
#pragma once

#include "source/PreviewWidgets.h"

#include <QStringList>

class QGridLayout;
class QLabel;
class QListView;
class QPushButton;
class QScrollBar;
class QStringListModel;

class SourcePreview : public PreviewArea {
    Q_OBJECT

public:
    // The area and the canvas take `size` and keep it.
    explicit SourcePreview(const QSize& size, QWidget* parent = nullptr);

    // The file list in place of the canvas, and back.
    void showBatchDirectoryList();
    void showVideoThumbnail();
    bool directoryListShown() const;
    void setList(const QStringList& lines);

    PreviewCanvas* canvas() const { return PreviewThumbnail; }
    void hideOpenButton();
    // The button and drops.
    void setControlsEnabled(bool enabled);

    // One notice, however often it is asked for.
    void showLoadingNotice();
    void removeLoadingNotice();

Q_SIGNALS:
    // "No Video Selected!" was clicked.
    void openRequested();

private:
    QGridLayout* previewGrid = nullptr;
    PreviewCanvas* PreviewThumbnail = nullptr;
    QPushButton* thumbnailOpenButton = nullptr;
    QListView* PreviewListbox = nullptr;
    QStringListModel* filesToConvertModel = nullptr;
    QScrollBar* ListScrollbar = nullptr;
    QLabel* loadVideoLabel = nullptr;
};
