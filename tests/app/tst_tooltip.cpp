// Hover tooltips on real widgets: the 800 ms delay (on a clock the test holds; the real one only
// starts it), the place, the look, a press, a disabled control and wrapping.
#include "app/Tooltip.h"
#include "support/HeldTipClock.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

class TestTooltip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void shortHoverShowsNothing();
    void tipFollowsPointerAfterDelay();
    void pressHidesAndControlStillActs();
    void disabledControlShowsItsTip();
    void coloursFollowAppearanceWhenShown_data();
    void coloursFollowAppearanceWhenShown();
    void longTextWraps();
    void defaultText();

private:
    void hover(QWidget* w, QPoint at = QPoint(10, 10));
    // The pending hover's delay ends now, as if the pointer had rested for it.
    void delayEnds() { m_clock.elapse(*m_tip); }

    std::unique_ptr<QWidget> m_window;
    QPushButton* m_button = nullptr;
    QPushButton* m_other = nullptr;
    FakeAppearance m_appearance;
    HeldTipClock m_clock;
    CreateToolTip* m_tip = nullptr;
};

void TestTooltip::init() {
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_button = new QPushButton(QStringLiteral("Open Video"));
    m_other = new QPushButton(QStringLiteral("Other"));
    layout->addWidget(m_button);
    layout->addWidget(m_other);
    m_appearance.value = QStringLiteral("Light");
    m_tip = new CreateToolTip(m_button, QStringLiteral("Open a video file or GIF"), &m_appearance);
    m_tip->setClock(&m_clock);
    m_window->move(100, 100);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::mouseMove(m_other, QPoint(5, 5));
}

void TestTooltip::cleanup() {
    m_window.reset();
}

void TestTooltip::hover(QWidget* w, QPoint at) {
    QTest::mouseMove(w, at);
}

void TestTooltip::shortHoverShowsNothing() {
    HeldTipClock clock;
    m_tip->setClock(&clock);
    hover(m_button);
    QVERIFY(m_tip->id);
    QCOMPARE(clock.heldInterval(), 800);
    // The delay has not ended, however long the machine took meanwhile: no tip yet.
    QTest::qWait(50);
    QVERIFY(!m_tip->tw);
    hover(m_other);
    QVERIFY(!m_tip->id);
    clock.elapse(*m_tip);
    QTest::qWait(50);
    QVERIFY(!m_tip->tw);

    // The real clock starts the delay at once, and a hover given up stops it: it never ends.
    m_tip->setClock(nullptr);
    hover(m_button);
    const QPointer<QTimer> pending = m_tip->id;
    QVERIFY(pending);
    QVERIFY(pending->isActive());
    QCOMPARE(pending->interval(), 800);
    hover(m_other);
    QVERIFY(!m_tip->id);
    QVERIFY(!pending || !pending->isActive());
    QVERIFY(!m_tip->tw);
}

void TestTooltip::tipFollowsPointerAfterDelay() {
    HeldTipClock clock;
    m_tip->setClock(&clock);
    hover(m_button, QPoint(4, 4));
    // The pointer moves on inside the control before the delay is over.
    hover(m_button, QPoint(30, 12));
    QTest::qWait(50);
    QVERIFY(!m_tip->tw);
    clock.elapse(*m_tip);
    QTRY_VERIFY(m_tip->tw);
    QVERIFY(m_tip->tw->isVisible());
    QVERIFY(m_tip->tw->windowFlags() & Qt::FramelessWindowHint);
    // The place comes from the last pointer position, not from the entry at (4, 4): (30, 12) plus
    // 20 pixels down gives (30, 32) in button coordinates.
    const QPoint expected = m_button->mapToGlobal(QPoint(30, 12)) + QPoint(0, 20);
    QCOMPARE(m_tip->tw->pos(), expected);
    // The label pads the text with one blank on either side.
    QCOMPARE(m_tip->tipLabel()->text(), QStringLiteral(" Open a video file or GIF "));

    hover(m_other);
    QVERIFY(!m_tip->tw);
}

void TestTooltip::pressHidesAndControlStillActs() {
    QSignalSpy clicked(m_button, &QPushButton::clicked);
    hover(m_button);
    delayEnds();
    QTRY_VERIFY(m_tip->tw);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!m_tip->tw);
    QCOMPARE(clicked.count(), 1);
    // Staying on the control brings no new tip until the pointer leaves and enters again: the
    // toolkit's report of the pointer entering again after the close schedules none.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!m_tip->id);
    delayEnds();
    QCoreApplication::processEvents();
    QVERIFY(!m_tip->tw);
    hover(m_other);
    hover(m_button);
    delayEnds();
    QTRY_VERIFY(m_tip->tw);
}

void TestTooltip::disabledControlShowsItsTip() {
    m_button->setEnabled(false);
    hover(m_button);
    delayEnds();
    QTRY_VERIFY(m_tip->tw);
    hover(m_other);
    QVERIFY(!m_tip->tw);
}

void TestTooltip::coloursFollowAppearanceWhenShown_data() {
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<QString>("background");
    QTest::newRow("light") << "Light"
                           << "#FFFFE1";
    QTest::newRow("dark") << "Dark"
                          << "#3f3f3f";
    QTest::newRow("unknown counts as dark") << "HighContrast"
                                            << "#3f3f3f";
}

void TestTooltip::coloursFollowAppearanceWhenShown() {
    QFETCH(QString, appearance);
    QFETCH(QString, background);
    m_appearance.value = appearance;
    hover(m_button);
    delayEnds();
    QTRY_VERIFY(m_tip->tw);
    const QString style = m_tip->tipLabel()->styleSheet();
    QVERIFY2(style.contains(background), qPrintable(style));
    QVERIFY(style.contains(QStringLiteral("1px solid")));
    // An open tip keeps its colours when the appearance changes.
    m_appearance.value =
        appearance == QLatin1String("Light") ? QStringLiteral("Dark") : QStringLiteral("Light");
    QCOMPARE(m_tip->tipLabel()->styleSheet(), style);
}

void TestTooltip::longTextWraps() {
    m_tip->text = QStringLiteral(
        "A rather long explanation of what this control does, long enough to need several lines "
        "at three hundred pixels");
    hover(m_button);
    delayEnds();
    QTRY_VERIFY(m_tip->tw);
    QLabel* label = m_tip->tipLabel();
    QVERIFY(label->wordWrap());
    QVERIFY(label->width() <= 300);
    QVERIFY(m_tip->tw->height() > 2 * label->fontMetrics().height());
}

void TestTooltip::defaultText() {
    CreateToolTip plain(m_other);
    QCOMPARE(plain.text, QStringLiteral("widget info"));
    // The same 800 ms that shortHoverShowsNothing sees on the held clock; the 300 below is the
    // width limit that longTextWraps relies on.
    QCOMPARE(plain.waittime, 800);
    QCOMPARE(plain.wraplength, 300);
}

QTEST_MAIN(TestTooltip)
#include "tst_tooltip.moc"
