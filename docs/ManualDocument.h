// The manual's text laid out on the PDF's pages: the Markdown turned into a document with the
// manual's fonts, its code lines wrapped within the page and its tables' cells padded.
#pragma once

#include <QSizeF>
#include <QString>

class QTextDocument;

// The page size the text is laid out on, in the document's units (1/96 inch): A4 less the
// margins and the room for the page number.
QSizeF manualTextPage();

// Fills `doc` with the manual and lays it out on pages of `textPage`.
void buildManualDocument(QTextDocument& doc, const QString& markdown, const QSizeF& textPage);
