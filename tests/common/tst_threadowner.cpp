// The thread owner: work runs off the caller's thread, its end is heard on the context's
// thread, and an owner that goes takes its thread down first.
#include "common/ThreadOwner.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

class TestThreadOwner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void workRunsOffThreadAndEndIsQueued();
    void ownerEndsItsEventLoop_data();
    void ownerEndsItsEventLoop();
    void endNotHeardOnceTheOwnerHasGone();
};

void TestThreadOwner::workRunsOffThreadAndEndIsQueued() {
    ThreadOwner owner(QStringLiteral("worker"));
    QThread* const self = QThread::currentThread();
    bool ranOffThread = false;
    QString ranOn;  // the name of the thread the work ran on
    QThread* doneOn = nullptr;
    int runs = 0;
    for (int i = 0; i < 2; ++i) {  // an owner runs one piece of work after the other
        bool done = false;
        owner.run(
            [&] {
                ranOffThread = QThread::currentThread() != self;
                ranOn = QThread::currentThread()->objectName();
                throw 1;
            },
            this,
            [&] {
                doneOn = QThread::currentThread();
                done = true;
                ++runs;
            });
        QTRY_VERIFY(done);
        QVERIFY(ranOffThread);
        QCOMPARE(doneOn, self);
        QCOMPARE(ranOn, QStringLiteral("worker"));
        QVERIFY(!owner.isRunning());  // joined before the end is told
    }
    QCOMPARE(runs, 2);  // a second run does not call the first one's end again
}

void TestThreadOwner::ownerEndsItsEventLoop_data() {
    QTest::addColumn<bool>("started");
    QTest::newRow("event loop running") << true;
    QTest::newRow("never started") << false;
}

void TestThreadOwner::ownerEndsItsEventLoop() {
    QFETCH(bool, started);
    std::atomic<bool> served{false};
    QThread* thread = nullptr;
    {
        ThreadOwner owner(QStringLiteral("loop"));
        thread = owner.thread();
        if (started) {
            owner.startEventLoop();
            auto* worker = new QObject;
            worker->moveToThread(owner.thread());
            // The call waits until the post is done: Qt's post list orders the two with a lock
            // the thread checker does not see into.
            std::atomic<bool> posted{false};
            QMetaObject::invokeMethod(
                worker,
                [&] {
                    while (!posted.load(std::memory_order_acquire))
                        QThread::yieldCurrentThread();
                    served = true;
                },
                Qt::QueuedConnection);
            posted.store(true, std::memory_order_release);
            QTRY_VERIFY(served.load());
            QVERIFY(owner.isRunning());
            owner.stop();
            delete worker;  // its thread has ended
        }
        owner.stop();
        QVERIFY(!owner.isRunning());
        owner.stop();  // twice is harmless
    }
    QVERIFY(thread);
}

void TestThreadOwner::endNotHeardOnceTheOwnerHasGone() {
    bool heard = false;
    {
        ThreadOwner owner(QStringLiteral("short"));
        owner.run([] { QThread::msleep(20); }, this, [&] { heard = true; });
    }  // waits for the work; the queued end goes with the thread
    QTest::qWait(50);
    QVERIFY(!heard);
}

QTEST_GUILESS_MAIN(TestThreadOwner)
#include "tst_threadowner.moc"
