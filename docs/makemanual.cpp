// Turns the manual's Markdown text into the PDF that the "Help" button opens.
//
//   makemanual <manual.md> <instruction_manual.pdf>
#include "ManualDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

// Exits with 2 for a wrong number of arguments, 1 when the Markdown cannot be read and 0 at the
// end. The application object comes first because laying out text needs Qt's fonts.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: makemanual <manual.md> <output.pdf>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makemanual: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Vidlet Converter - Instruction Manual"));
    pdf.setCreator(QStringLiteral("Vidlet Converter"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Has to equal kMarginMm in ManualDocument.cpp, or the text page would no longer fit the
    // printable area.
    pdf.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    pdf.setResolution(300);

    // Lay the document out on pages of the writer's size and paint page by page.
    const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // Pixels per document unit: 300 / 96 = 3.125. The painter is scaled by it, so all drawing
    // below is in 1/96 inch.
    const double scale = pdf.resolution() / 96.0;
    const QSizeF textPage = manualTextPage();
    const double footer = page.height() / scale - textPage.height();
    QTextDocument doc;
    buildManualDocument(doc, markdown, textPage);
    QFont base = doc.defaultFont();

    QPainter painter(&pdf);
    painter.scale(scale, scale);
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page open, so a new one is needed only between pages.
        if (i > 0)
            pdf.newPage();
        painter.save();
        // The document is one tall column. Page i is moved up by i page heights, and the clip, in
        // the same moved coordinates, keeps its neighbours out.
        painter.translate(0, -i * textPage.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, i * textPage.height(), textPage.width(), textPage.height());
        painter.setClipRect(ctx.clip);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
        // Page number at the foot of the page.
        painter.save();
        QFont small = base;
        // A point size would be converted with the writer's 300 dpi and then enlarged again by the
        // painter's scale.
        small.setPixelSize(11);  // in the painter's 96-dpi units
        painter.setFont(small);
        painter.setPen(QColor("#5d6a85"));
        painter.drawText(QRectF(0, textPage.height(), textPage.width(), footer - 4),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
        painter.restore();
    }
    painter.end();
    return 0;
}
