// The instruction manual as the PDF lays it out: every line of text, code lines and table cells
// included, fits within the page's text width and within its cell, no line is cut by a page's
// end, and table cells have room between their text and their borders.
#include "ManualDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QtTest>

class TestManual : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void linesFitTheirPageAndCell();
    void tableCellsArePadded();

private:
    QTextDocument m_doc;
    QSizeF m_page;
};

void TestManual::initTestCase() {
    QFile source(QStringLiteral(VIDLET_MANUAL_MD));
    QVERIFY(source.open(QIODevice::ReadOnly));
    m_page = manualTextPage();
    buildManualDocument(m_doc, QString::fromUtf8(source.readAll()), m_page);
    QVERIFY(m_doc.pageCount() >= 2);
}

void TestManual::linesFitTheirPageAndCell() {
    QAbstractTextDocumentLayout* layout = m_doc.documentLayout();
    int codeLines = 0;
    int cellLines = 0;
    for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        const bool inCell = qobject_cast<QTextTable*>(QTextCursor(block).currentFrame());
        const bool code = block.charFormat().fontFixedPitch() ||
                          block.charFormat().fontFamilies().toStringList().contains(
                              QStringLiteral("DejaVu Sans Mono")) ||
                          block.text().startsWith(QStringLiteral("vidlet-convert "));
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const QString text = block.text().mid(line.textStart(), line.textLength());
            const QByteArray where = QStringLiteral("\"%1\"").arg(text).toUtf8();
            // Within the page's text width ...
            const double right = box.x() + line.x() + line.naturalTextWidth();
            QVERIFY2(right <= m_page.width() + 0.5, where.constData());
            // ... and within its own line's width (a cell's, in a table).
            QVERIFY2(line.naturalTextWidth() <= line.width() + 0.5, where.constData());
            // Never across the end of a page, where the page's clip would cut it.
            const double top = box.y() + line.y();
            const double bottom = top + line.height();
            const int pageOfTop = int(top / m_page.height());
            QVERIFY2(bottom <= (pageOfTop + 1) * m_page.height() + 0.5, where.constData());
            codeLines += code && !inCell ? 1 : 0;
            cellLines += inCell ? 1 : 0;
        }
    }
    // The manual has code and tables, so the checks above looked at both.
    QVERIFY(codeLines > 0);
    QVERIFY(cellLines > 0);
}

void TestManual::tableCellsArePadded() {
    int tables = 0;
    const std::function<void(QTextFrame*)> visit = [&](QTextFrame* frame) {
        for (QTextFrame* child : frame->childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                ++tables;
                QVERIFY(table->format().cellPadding() >= 3.0);
            }
            visit(child);
        }
    };
    visit(m_doc.rootFrame());
    QVERIFY(tables >= 3);
}

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
