// The converter tab's status line: a label with room for two lines of text in a window of fixed
// size. A longer text shows as much as fits, its second line ending in "…", and the whole text
// is its tooltip; text() is always the whole text.
#pragma once

#include <QLabel>
#include <QString>

class StatusLine : public QLabel {
    Q_OBJECT

public:
    static constexpr int kLines = 2;

    explicit StatusLine(QWidget* parent = nullptr);

    void setText(const QString& text);
    // The lines as they are drawn, joined by "\n".
    QString shownText() const { return m_shown; }
    bool elided() const { return m_elided; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines for the text at the label's width, and the tooltip that goes with them.
    void fit();

    QString m_fitted;  // the text the lines were made for
    QString m_shown;
    bool m_elided = false;
};
