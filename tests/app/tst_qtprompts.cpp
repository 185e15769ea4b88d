// The real message boxes behind the prompts: a yes/no question that the program closes while it
// is open (what it asked about has gone) ends as a "no" and leaves no box behind.
#include "app/QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class TestQtPrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closeQuestionEndsTheOpenBox();
};

void TestQtPrompts::closeQuestionEndsTheOpenBox() {
    QtPrompts prompts;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Nothing open: nothing happens.
    prompts.closeQuestion();

    const auto openBox = [] {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    QString seen;
    QTimer::singleShot(0, &window, [&] {
        if (QMessageBox* box = openBox())
            seen = box->windowTitle() + QLatin1Char('|') + box->text();
        prompts.closeQuestion();
    });
    QVERIFY(!prompts.askYesNo(&window, QStringLiteral("Confirm Cancel"),
                              QStringLiteral("Cancel video convert?")));
    QCOMPARE(seen, QStringLiteral("Confirm Cancel|Cancel video convert?"));
    QTRY_VERIFY(!openBox());

    // The user's yes is still a yes, and closing afterwards changes nothing.
    QTimer::singleShot(0, &window, [&] {
        if (QMessageBox* box = openBox())
            box->button(QMessageBox::Yes)->click();
    });
    QVERIFY(prompts.askYesNo(&window, QStringLiteral("Confirm Cancel"),
                             QStringLiteral("Cancel video convert?")));
    prompts.closeQuestion();
    QTRY_VERIFY(!openBox());
}

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
