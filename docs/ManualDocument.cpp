#include "ManualDocument.h"

#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QTextTable>

namespace {

constexpr double kMarginMm = 18.0;
constexpr double kFooter = 18.0;  // room for the page number below the text

// Every table of the document, also inside another frame.
void padTables(QTextFrame* frame) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setBorder(0.75);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(0x9a, 0xa3, 0xb5));
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            table->setFormat(format);
        }
        padTables(child);
    }
}

}  // namespace

QSizeF manualTextPage() {
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                             QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                             QPageLayout::Millimeter);
    const QRectF paint = layout.paintRect(QPageLayout::Inch);
    return QSizeF(paint.width() * 96.0, paint.height() * 96.0 - kFooter);
}

void buildManualDocument(QTextDocument& doc, const QString& markdown, const QSizeF& textPage) {
    doc.setDefaultStyleSheet(
        QStringLiteral("h1 { color: #25304a; } h2 { color: #25304a; } h3 { color: #3b4a66; }"
                       "code { font-family: 'DejaVu Sans Mono'; }"));
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(10.5);
    doc.setDefaultFont(base);
    // A word longer than its line (a path, an option list in a narrow cell) breaks where it
    // has to instead of running past the page's or the cell's edge.
    QTextOption wrapping = doc.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrapping);
    doc.setMarkdown(markdown);

    // Code blocks come as lines that never break; on a page they would be cut at the margin.
    // A size smaller than the text's fits a terminal's 80 columns on the line; a longer line
    // wraps.
    QTextCharFormat codeSize;
    codeSize.setFontPointSize(9.0);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.nonBreakableLines())
            continue;
        format.setNonBreakableLines(false);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.mergeCharFormat(codeSize);
    }
    padTables(doc.rootFrame());
    doc.setPageSize(textPage);
}
