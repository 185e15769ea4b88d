// The lane where the latest request wins: the work runs off the GUI thread over what it was
// given when its turn came, only the latest request's value is applied, a newer request ends
// the running work early (through its flag and the FFmpeg run held in its slot), one that waits
// is replaced, and stop() lets nothing more start or be applied.
#include "common/FfmpegProcess.h"
#include "common/Lane.h"
#include "common/Resources.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {
// A work that waits until the test lets it go, or until it is asked to end early.
Lane::Work<int> heldWork(std::shared_ptr<QSemaphore> release, int value) {
    return [release, value](LaneTask& task) {
        while (!task.endRequested() && !release->tryAcquire(1, 5)) {
        }
        return task.endRequested() ? -value : value;
    };
}
}  // namespace

class TestLane : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void valueComesBackOnTheContextThread();
    void latestRequestWins();
    void newerRequestEndsTheHeldProcess();
    void stopAppliesNothingMore();
};

void TestLane::initTestCase() {
    fixFfmpegBin();
}

void TestLane::valueComesBackOnTheContextThread() {
    Lane lane(QStringLiteral("lane"), this);
    QThread* const self = QThread::currentThread();
    bool ranOffThread = false;
    QString ranOn;  // the name of the thread the work ran on
    QThread* appliedOn = nullptr;
    int copied = 1;
    int applied = 0;
    lane.request<int>(
        0,
        [&]() -> Lane::Work<int> {
            // Built when its turn comes: the copy is what stands now.
            const int now = copied;
            return [&ranOn, &ranOffThread, self, now](LaneTask&) {
                ranOffThread = QThread::currentThread() != self;
                ranOn = QThread::currentThread()->objectName();
                return now * 10;
            };
        },
        [&](int&& value) {
            appliedOn = QThread::currentThread();
            applied = value;
        });
    QVERIFY(lane.pending());
    QTRY_COMPARE(applied, 10);
    QVERIFY(ranOffThread);
    QCOMPARE(ranOn, QStringLiteral("lane"));
    QCOMPARE(appliedOn, QThread::currentThread());
    QVERIFY(!lane.pending());
    QVERIFY(!lane.busy());
}

void TestLane::latestRequestWins() {
    Lane lane(QStringLiteral("lane"), this);
    auto release = std::make_shared<QSemaphore>();
    QList<int> applied;
    QList<int> started;
    int ended = 0;
    lane.setOnEnded([&] { ++ended; });
    const auto ask = [&](int value) {
        return lane.request<int>(
            value,
            [&, value]() -> Lane::Work<int> {
                started << value;
                return heldWork(release, value);
            },
            [&](int&& v) { applied << v; });
    };
    const quint64 first = ask(1);
    QCOMPARE(started, QList<int>{1});  // nothing ran: it starts at once
    const quint64 second = ask(2);     // ends the first early, waits
    const quint64 third = ask(3);      // replaces the second
    QVERIFY(first < second && second < third);
    QCOMPARE(lane.latest(), third);
    QCOMPARE(lane.pendingKind(), std::optional<int>(3));
    QTRY_COMPARE(started, (QList<int>{1, 3}));
    release->release();
    QTRY_VERIFY(!lane.busy());
    // The first one's value (-1, ended early) was dropped; the second never ran.
    QCOMPARE(applied, QList<int>{3});
    QCOMPARE(ended, 2);
}

void TestLane::newerRequestEndsTheHeldProcess() {
    // A work blocked on an FFmpeg run's output ends once a newer request comes: its run is
    // terminated through the task's slot.
    Lane lane(QStringLiteral("lane"), this);
    std::atomic<bool> holding{false};
    QByteArray read = "unset";
    lane.request<int>(
        0,
        [&]() -> Lane::Work<int> {
            return [&](LaneTask& task) {
                auto run = std::make_shared<FfmpegProcess>();
                task.slot().hold(run);
                // A minute of silence in real time that prints nothing: FFmpeg runs wherever
                // the program does.
                if (!run->start(
                        {FFMPEG_BIN, QStringLiteral("-nostdin"), QStringLiteral("-v"),
                         QStringLiteral("quiet"), QStringLiteral("-re"), QStringLiteral("-f"),
                         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc"),
                         QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-f"),
                         QStringLiteral("null"), QStringLiteral("-")},
                        Streams::probe()))
                    return 0;
                holding = true;
                read = run->readAll();  // blocks until the run ends
                run->finish();
                return 1;
            };
        },
        [](int&&) { QFAIL("the superseded value was applied"); });
    QTRY_VERIFY(holding.load());
    bool applied = false;
    lane.request<int>(
        1, [] { return Lane::Work<int>([](LaneTask&) { return 2; }); },
        [&](int&& v) { applied = v == 2; });
    QTRY_VERIFY_WITH_TIMEOUT(applied, 10000);
    QCOMPARE(read, QByteArray());
}

void TestLane::stopAppliesNothingMore() {
    auto release = std::make_shared<QSemaphore>();
    int applied = 0;
    bool secondStarted = false;
    {
        Lane lane(QStringLiteral("lane"), this);
        lane.request<int>(
            0, [&] { return heldWork(release, 1); }, [&](int&&) { ++applied; });
        lane.request<int>(
            0,
            [&] {
                secondStarted = true;
                return heldWork(release, 2);
            },
            [&](int&&) { ++applied; });
        lane.stop();
        QVERIFY(!lane.pending());
        lane.request<int>(
            0, [&] { return heldWork(release, 3); }, [&](int&&) { ++applied; });
        lane.wait();  // the running work ended early, without the release
        QVERIFY(!lane.pending());
    }  // the queued end of the run goes with the lane
    QCoreApplication::sendPostedEvents();
    QCOMPARE(applied, 0);
    QVERIFY(!secondStarted);
}

QTEST_GUILESS_MAIN(TestLane)
#include "tst_lane.moc"
