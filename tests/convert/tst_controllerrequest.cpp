// The conversion controller on its own, with scripted prompts and requests built as the window
// builds them from its state: what a request that cannot convert is told, a single file
// converted from the request alone, and a directory conversion whose reports all reach the
// controller's signals on the GUI thread, however its runner's thread tells them.
#include "common/Resources.h"
#include "convert/ConversionController.h"
#include "profile/ConverterState.h"
#include "support/DiagCapture.h"
#include "support/MediaTools.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A request as Convert builds it from the window's state: the start profile (AVI), the reset
// record, and what the test sets on top.
class RequestBuilder {
public:
    RequestBuilder() {
        DiagCapture quiet;  // the record's reset prints its values
        m_state.onWindowStarted();
        m_state.onVideoCleared();
    }
    // A loaded video of `seconds`, its derived values from the profile.
    RequestBuilder& video(const QString& path, double seconds) {
        m_state.onVideoLoaded(
            path, VideoLength{QStringLiteral("00:00:%1").arg(int(seconds), 2, 10, QLatin1Char('0')),
                              seconds});
        return *this;
    }
    RequestBuilder& directory(const QString& directory, const QStringList& files) {
        m_request.batchDirectory = directory;
        m_request.filesToConvert = files;
        return *this;
    }
    RequestBuilder& loading() {
        m_request.videoLoading = true;
        return *this;
    }
    ConversionRequest build() const {
        ConversionRequest request = m_request;
        request.profile = m_state.profile();
        request.record = m_state.record();
        return request;
    }

private:
    ConverterState m_state;
    ConversionRequest m_request;
};

// Counts the signals it hears, and those heard on another thread than its own.
class SignalProbe : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void heard() {
        ++heardCount;
        if (QThread::currentThread() != thread())
            ++offThread;
    }

public:
    std::atomic<int> heardCount{0};
    std::atomic<int> offThread{0};
};

// The controller with its prompts, and the threads its signals came on.
struct ControllerFixture {
    ControllerFixture() {
        const QMetaObject* meta = controller.metaObject();
        const QMetaMethod heard =
            probe.metaObject()->method(probe.metaObject()->indexOfSlot("heard()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Every signal, as it is emitted, on the thread that emits it.
            if (method.methodType() == QMetaMethod::Signal)
                QObject::connect(&controller, method, &probe, heard, Qt::DirectConnection);
        }
    }
    bool waitForTheEnd(int ms = 60000) {
        return QTest::qWaitFor([&] { return !controller.conversionRunning(); }, ms);
    }

    ScriptedPrompts prompts;
    ConversionController controller{prompts};
    SignalProbe probe;
};

}  // namespace

class TestControllerRequest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void requestsThatDoNotConvert_data();
    void requestsThatDoNotConvert();
    void singleFileFromTheRequest();
    void directoryReportsReachTheGuiThread();

private:
    QTemporaryDir m_dir;
    QString m_clip;  // 2 s, small
};

void TestControllerRequest::initTestCase() {
    fixFfmpegBin();
    QVERIFY(m_dir.isValid());
    media::ClipSpec spec;
    spec.seconds = 2.0;
    spec.width = 160;
    spec.height = 120;
    m_clip = media::makeClip(m_dir.filePath(QStringLiteral("clip.mp4")), spec);
    QVERIFY(!m_clip.isEmpty());
}

void TestControllerRequest::requestsThatDoNotConvert_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");    // the save dialog's
    QTest::addColumn<QString>("prompted");  // "kind: text" of the last prompt; empty: none
    QTest::addColumn<bool>("noVideo");
    QTest::newRow("still loading")
        << "loading"
        << ""
        << "warning: The video is still loading. Convert it when it is shown." << false;
    QTest::newRow("no video") << "none"
                              << ""
                              << "" << true;
    QTest::newRow("save dialog cancelled") << "video"
                                           << ""
                                           << "save: clip" << false;
    QTest::newRow("another extension")
        << "video"
        << "@/out.mp4"
        << "warning: File extension should be .avi, not .mp4, please retry!" << false;
    QTest::newRow("onto the video itself")
        << "video"
        << "@/clip.avi"
        << "warning: The output file is the video itself, please choose another name!" << false;
    QTest::newRow("a directory without files") << "directory"
                                               << ""
                                               << "" << false;
}

void TestControllerRequest::requestsThatDoNotConvert() {
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    QFETCH(QString, prompted);
    QFETCH(bool, noVideo);
    QTemporaryDir dir;
    // The video itself, under the name the row gives it.
    const QString video = dir.filePath(QStringLiteral("clip.avi"));
    QVERIFY(QFile::copy(m_clip, video));
    RequestBuilder request;
    if (kind == u"loading")
        request.video(video, 2.0).loading();
    else if (kind == u"video")
        request.video(video, 2.0);
    else if (kind == u"directory")
        request.directory(dir.path(), {});
    ControllerFixture f;
    if (!answer.isEmpty())
        f.prompts.fileAnswers.enqueue(answer.replace(QLatin1Char('@'), dir.path()));
    QSignalSpy noVideoSpy(&f.controller, &ConversionController::noVideoSelected);
    f.controller.onConvert(request.build());
    QVERIFY(!f.controller.conversionRunning());
    QCOMPARE(noVideoSpy.size(), noVideo ? 1 : 0);
    const QString last =
        f.prompts.calls.isEmpty()
            ? QString()
            : f.prompts.calls.last().kind + QStringLiteral(": ") + f.prompts.calls.last().text;
    QCOMPARE(last, prompted);
}

void TestControllerRequest::singleFileFromTheRequest() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.avi"));
    ControllerFixture f;
    f.prompts.fileAnswers.enqueue(out);
    QSignalSpy ends(&f.controller, &ConversionController::endTextChanged);
    f.controller.onConvert(RequestBuilder().video(m_clip, 2.0).build());
    QVERIFY(f.controller.conversionRunning());
    QVERIFY(f.waitForTheEnd());
    QCOMPARE(ends.size(), 1);
    QCOMPARE(ends[0][0].toString(), QStringLiteral("Converted out.avi"));
    QVERIFY(QFileInfo(out).size() > 0);
    // The save dialog opened in the video's folder with its name.
    QCOMPARE(f.prompts.callsOf(QStringLiteral("save")).value(0).folder,
             QFileInfo(m_clip).absolutePath());
}

void TestControllerRequest::directoryReportsReachTheGuiThread() {
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/a.mp4")));
    QVERIFY(QFile::copy(m_clip, tree + QStringLiteral("/b.mp4")));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    ControllerFixture f;
    f.prompts.fileAnswers.enqueue(out);
    QSignalSpy ends(&f.controller, &ConversionController::endTextChanged);
    QSignalSpy shown(&f.controller, &ConversionController::fileShown);
    QSignalSpy pictures(&f.controller, &ConversionController::previewShown);
    f.controller.onConvert(
        RequestBuilder()
            .directory(tree, {tree + QStringLiteral("/a.mp4"), tree + QStringLiteral("/b.mp4")})
            .build());
    QVERIFY(f.waitForTheEnd(120000));
    QCOMPARE(ends.size(), 1);
    QCOMPARE(ends[0][0].toString(), QStringLiteral("Converted 2 of 2 files"));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(pictures.size(), 2);
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/a.avi")));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/b.avi")));
    // Each step of the run was told, every one of them on this thread.
    QVERIFY(f.probe.heardCount.load() > 10);
    QCOMPARE(f.probe.offThread.load(), 0);
}

QTEST_MAIN(TestControllerRequest)
#include "tst_controllerrequest.moc"
