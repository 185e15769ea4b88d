// GUI-stall benchmark: how long the window holds still while it works. A 5 ms timer ticks on the
// GUI thread; for each flow the longest gap between two ticks is the longest time the window
// did not answer, and beside it the time from what the user did until the flow's result was on
// screen. The real window is built on the offscreen platform with the real FFmpeg, the real
// serial link on the pseudo-terminal device simulator, scripted dialogs, a port list of the
// simulator alone and an appearance the benchmark flips.
//
// Every flow starts from a fresh window and from what the user does: a click, a key on a list,
// the system's appearance changing, a device answering or not. A flow's set-up (opening the clip
// a flow needs, choosing a format, listing the device) is not measured.
//
// "Result on screen" is the last change of what the window shows (its texts, enabled states,
// progress, cursor, theme and the preview canvas's picture) before it settles: no FFmpeg or
// other child process left and nothing changing for a while. For the device flows it is the
// moment the tab shows the outcome (connected, or the failure's message box); for Help the
// moment the opener was started. The time includes the window's own pacing, e.g. the 500 ms
// appearance watch for the theme flip. A tick can only see the screen when the GUI thread is
// free, so a stalled window shows its stall in both figures.
//
// A device that stops reading can hang a window for good: after --hang-limit seconds the
// benchmark's own thread makes the simulated device read again, and the row says so.
//
//   bench_gui_stall [--only FLOW[,FLOW...]] [--clips DIR] [--hang-limit S] [--list]
#include "BenchClips.h"
#include "app/VidletConverter.h"
#include "common/Resources.h"
#include "common/ThreadOwner.h"
#include "support/DeviceSimulator.h"
#include "support/DiagCapture.h"
#include "support/FakePorts.h"
#include "support/ScriptedPrompts.h"
#include "support/Watchdog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void print(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The operating system's appearance as the window reads it, flipped by the benchmark.
class FlippableAppearance : public AppearanceReader {
public:
    QString read() override {
        QMutexLocker lock(&m_mutex);
        return m_value;
    }
    void set(const QString& value) {
        QMutexLocker lock(&m_mutex);
        m_value = value;
    }

private:
    QMutex m_mutex;
    QString m_value = QStringLiteral("Light");
};

// The number of this process's child processes (FFmpeg, the help opener), counted from /proc
// every 10 ms on a thread of its own, so that the GUI thread pays nothing for it.
class ChildWatch {
public:
    ChildWatch() {
        m_thread.run([this] { run(); });
    }
    ~ChildWatch() {
        m_stop = true;
        m_thread.wait();
    }
    int count() const { return m_count.load(); }

private:
    static int countChildren() {
        const long self = long(getpid());
        int n = 0;
        DIR* proc = opendir("/proc");
        if (!proc)
            return 0;
        while (const dirent* e = readdir(proc)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9')
                continue;
            char path[300];
            std::snprintf(path, sizeof path, "/proc/%.255s/stat", e->d_name);
            FILE* f = std::fopen(path, "r");
            if (!f)
                continue;
            char buf[512];
            const size_t got = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            buf[got] = '\0';
            // pid (comm) state ppid ...; the command name may hold spaces and brackets.
            const char* close = std::strrchr(buf, ')');
            char state = 0;
            long ppid = 0;
            if (close && std::sscanf(close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self)
                ++n;
        }
        closedir(proc);
        return n;
    }
    void run() {
        while (!m_stop) {
            m_count = countChildren();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    ThreadOwner m_thread{QStringLiteral("Child watch")};
};

// What the window shows, as one number that changes when any of it changes: the texts of its
// labels and buttons, what is enabled and visible, the progress bar, the cursor, the style
// sheet and palette, the open dialogs, and the preview canvas's picture (grabbed only after the
// canvas was painted).
class ScreenState : public QObject {
public:
    explicit ScreenState(QWidget* canvas) : m_canvas(canvas) {
        if (m_canvas)
            m_canvas->installEventFilter(this);
    }

    quint64 fingerprint() {
        if (m_canvas && m_paints != m_seenPaints) {
            m_seenPaints = m_paints;
            m_grabbing = true;
            const QImage shown = m_canvas->grab().toImage();
            m_grabbing = false;
            m_canvasHash = qHashBits(shown.constBits(), size_t(shown.sizeInBytes()));
        }
        QString text;
        text.reserve(4096);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            text += top->objectName() + QLatin1Char('|');
            for (QWidget* w : top->findChildren<QWidget*>()) {
                const bool shown = w->isVisibleTo(top);
                text += shown ? QLatin1Char('v') : QLatin1Char('h');
                text += w->isEnabled() ? QLatin1Char('e') : QLatin1Char('d');
                if (!shown)
                    continue;
                if (auto* l = qobject_cast<QLabel*>(w))
                    text += l->text();
                else if (auto* b = qobject_cast<QAbstractButton*>(w))
                    text += b->text() + (b->isChecked() ? QLatin1Char('x') : QLatin1Char('o'));
                else if (auto* p = qobject_cast<QProgressBar*>(w))
                    text += QString::number(p->value());
                else if (auto* list = qobject_cast<QListWidget*>(w))
                    text += QString::number(list->count());
            }
        }
        const QCursor* cursor = QGuiApplication::overrideCursor();
        text += QString::number(cursor ? int(cursor->shape()) : -1);
        text += qApp->styleSheet();
        text += QApplication::palette().color(QPalette::Window).name();
        text += qApp->style() ? qApp->style()->name() : QString();
        return qHash(text) ^ (m_canvasHash * 0x9E3779B97F4A7C15ull);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_canvas && event->type() == QEvent::Paint && !m_grabbing)
            ++m_paints;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_canvas;
    int m_paints = 0;
    int m_seenPaints = -1;
    bool m_grabbing = false;
    quint64 m_canvasHash = 0;
};

// One step of a flow: what the user does (run inside a tick, so that its own time counts as a
// gap), and when the step is over.
struct StepClock {
    qint64 now = 0;
    qint64 start = 0;
    qint64 lastChange = -1;  // -1: nothing changed since the step started
    int children = 0;
    qint64 sinceStart() const { return now - start; }
    qint64 quietFor() const { return now - (lastChange < 0 ? start : lastChange); }
};

struct Step {
    enum Result { None, LastChange, WhenDone };
    std::function<void()> act;
    std::function<bool(const StepClock&)> done;
    bool measured = true;
    Result result = LastChange;
    qint64 limitMs = 180000;
};

// Done once no child process runs and nothing on screen changed for `quietMs` (since the step
// started, when nothing changed at all).
std::function<bool(const StepClock&)> settled(qint64 quietMs) {
    return [quietMs](const StepClock& c) { return c.children == 0 && c.quietFor() >= quietMs; };
}

struct StepFigures {
    qint64 longestGap = 0;
    qint64 result = -1;  // ms, -1: none
    bool timedOut = false;
};

class Runner {
public:
    Runner(ChildWatch& children) : m_children(children) {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { onTick(); });
        m_clock.start();
    }

    // Runs the steps in order; the figures of the measured ones.
    std::vector<StepFigures> run(ScreenState& screen, std::vector<Step> steps) {
        m_screen = &screen;
        m_steps = std::move(steps);
        m_index = 0;
        m_figures.clear();
        m_started = false;
        m_lastTick = m_clock.elapsed();
        m_tick.start();
        m_loop.exec();
        m_tick.stop();
        return m_figures;
    }

private:
    void onTick() {
        const qint64 now = m_clock.elapsed();
        const qint64 gap = now - m_lastTick;
        m_lastTick = now;
        if (m_index >= m_steps.size()) {
            m_loop.quit();
            return;
        }
        Step& step = m_steps[m_index];
        if (!m_started) {
            m_started = true;
            m_current = StepFigures{};
            m_state = StepClock{};
            m_state.start = now;
            m_state.now = now;
            m_print = m_screen->fingerprint();
            step.act();
            return;
        }
        if (step.measured)
            m_current.longestGap = std::max(m_current.longestGap, gap);
        m_state.now = now;
        m_state.children = m_children.count();
        const quint64 print = m_screen->fingerprint();
        if (print != m_print) {
            m_print = print;
            m_state.lastChange = now;
        }
        const bool over = step.done(m_state);
        const bool timedOut = !over && m_state.sinceStart() >= step.limitMs;
        if (!over && !timedOut)
            return;
        m_current.timedOut = timedOut;
        if (step.result == Step::LastChange && m_state.lastChange >= 0)
            m_current.result = m_state.lastChange - m_state.start;
        else if (step.result == Step::WhenDone && over)
            m_current.result = now - m_state.start;
        if (step.measured)
            m_figures.push_back(m_current);
        ++m_index;
        m_started = false;
    }

    ChildWatch& m_children;
    QTimer m_tick;
    QElapsedTimer m_clock;
    QEventLoop m_loop;
    ScreenState* m_screen = nullptr;
    std::vector<Step> m_steps;
    size_t m_index = 0;
    bool m_started = false;
    qint64 m_lastTick = 0;
    quint64 m_print = 0;
    StepClock m_state;
    StepFigures m_current;
    std::vector<StepFigures> m_figures;
};

// The real window in a root window, with the benchmark's services.
struct Window {
    Window() {
        VidletServices services;
        auto p = std::make_unique<ScriptedPrompts>();
        prompts = p.get();
        services.prompts = std::move(p);
        auto a = std::make_unique<FlippableAppearance>();
        appearance = a.get();
        services.appearance = std::move(a);
        auto portList = std::make_unique<FakePorts>();
        ports = portList.get();
        services.ports = std::move(portList);
        services.leaveEventLoop = [] {};
        root = std::make_unique<QMainWindow>();
        new VidletConverter(root.get(), std::move(services));
        root->layout()->setSizeConstraint(QLayout::SetFixedSize);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            print(QStringLiteral("the window was not exposed"));
        screen = std::make_unique<ScreenState>(find<QWidget>("PreviewThumbnail"));
    }
    template <class T>
    T* find(const char* name) const {
        T* w = root->findChild<T*>(QString::fromLatin1(name));
        if (!w) {
            print(QStringLiteral("no widget named %1").arg(QLatin1String(name)));
            // The benchmark no longer fits the window: nothing after this would measure it.
            std::abort();
        }
        return w;
    }
    // A click on a button of the window, as the mouse gives it.
    void click(const char* name) const { clickWidget(find<QAbstractButton>(name)); }
    static void clickWidget(QAbstractButton* b) {
        if (b->isVisible())
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        else
            b->click();
    }
    // Steps a list one entry up or down with the arrow keys, as its user does.
    void stepList(const char* name, int direction) const {
        QTest::keyClick(find<QComboBox>(name), direction > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    // Presses the arrow keys on a list until it shows `text`.
    void pickByKeys(const char* name, const QString& text) const {
        auto* combo = find<QComboBox>(name);
        const int target = combo->findText(text);
        while (target >= 0 && combo->currentIndex() != target)
            stepList(name, target > combo->currentIndex() ? 1 : -1);
    }
    void showDeviceTab() const { find<QTabWidget>("notebook")->setCurrentIndex(1); }

    ScriptedPrompts* prompts = nullptr;
    FlippableAppearance* appearance = nullptr;
    FakePorts* ports = nullptr;
    std::unique_ptr<QMainWindow> root;
    std::unique_ptr<ScreenState> screen;
};

struct Row {
    QString flow;
    QString gap;
    QString result;
    QString note;
};

QString ms(qint64 v) {
    return QString::number(v) + QStringLiteral(" ms");
}

Row summarise(const QString& flow, const std::vector<StepFigures>& figures, int resultSteps = 1) {
    Row row{flow, QString(), QString(), QString()};
    qint64 gap = 0;
    std::vector<qint64> results;
    bool timedOut = false;
    for (const StepFigures& f : figures) {
        gap = std::max(gap, f.longestGap);
        if (f.result >= 0)
            results.push_back(f.result);
        timedOut = timedOut || f.timedOut;
    }
    row.gap = ms(gap);
    if (results.empty()) {
        row.result = QStringLiteral("-");
    } else if (resultSteps > 1) {
        qint64 sum = 0;
        for (qint64 r : results)
            sum += r;
        row.result = QStringLiteral("max %1, mean %2")
                         .arg(ms(*std::max_element(results.begin(), results.end())))
                         .arg(ms(sum / qint64(results.size())));
    } else {
        row.result = ms(results.front());
    }
    if (timedOut)
        row.note = QStringLiteral("a step ran out of time");
    return row;
}

struct Context {
    QString ffmpeg;
    QString clip;        // 1920x1080, 60 s
    QString clipFolder;  // three short clips
    QString work;        // outputs
    QString fakeOpener;  // the help opener's marker files go here
    double hangLimit = 30.0;
    ChildWatch* children = nullptr;
};

// Set-up steps: open a clip through "Open Video" and let the window settle.
Step openClipStep(Window& w, const QString& clip, bool measured) {
    Step s;
    s.act = [&w, clip] {
        w.prompts->fileAnswers.enqueue(clip);
        w.click("openFileButton");
    };
    s.done = [&w, inner = settled(1000)](const StepClock& c) {
        return !w.find<QLabel>("durationStringField")->text().isEmpty() && inner(c);
    };
    s.measured = measured;
    return s;
}

Step setupStep(std::function<void()> act, qint64 quietMs = 500) {
    Step s;
    s.act = std::move(act);
    s.done = settled(quietMs);
    s.measured = false;
    s.result = Step::None;
    return s;
}

Row flowOpen(Context& ctx, Runner& runner) {
    Window w;
    const auto figures = runner.run(*w.screen, {openClipStep(w, ctx.clip, true)});
    return summarise(QStringLiteral("open a 1920x1080 60 s clip"), figures);
}

Row flowListChanges(Context& ctx, Runner& runner) {
    Window w;
    std::vector<Step> steps{openClipStep(w, ctx.clip, false)};
    // Four single-entry moves on each list, ending where it started.
    for (const char* list : {"TVCombo", "ScalingCombo", "FormatCombo"}) {
        const int at = w.find<QComboBox>(list)->currentIndex();
        const int last = w.find<QComboBox>(list)->count() - 1;
        const std::vector<int> moves = at == 0      ? std::vector<int>{1, 1, -1, -1}
                                       : at == last ? std::vector<int>{-1, -1, 1, 1}
                                                    : std::vector<int>{1, -1, -1, 1};
        for (int move : moves) {
            Step s;
            s.act = [&w, list, move] { w.stepList(list, move); };
            s.done = settled(1000);
            steps.push_back(s);
        }
    }
    const auto figures = runner.run(*w.screen, steps);
    return summarise(QStringLiteral("12 list changes, clip loaded"), figures, 12);
}

Row flowTheme(Context& ctx, Runner& runner) {
    Window w;
    Step flip;
    flip.act = [&w] { w.appearance->set(QStringLiteral("Dark")); };
    flip.done = settled(1500);
    const auto figures = runner.run(*w.screen, {openClipStep(w, ctx.clip, false), flip});
    return summarise(QStringLiteral("theme flip, clip loaded"), figures);
}

Row flowConvert(Context& ctx, Runner& runner) {
    Window w;
    const QString out = QDir(ctx.work).filePath(QStringLiteral("single.rvf"));
    QFile::remove(out);
    Step convert;
    convert.act = [&w, out] {
        w.prompts->fileAnswers.enqueue(out);
        w.click("convertFileButton");
    };
    convert.done = settled(2000);
    const auto figures = runner.run(
        *w.screen,
        {openClipStep(w, ctx.clip, false),
         setupStep([&w] { w.pickByKeys("FormatCombo", QStringLiteral(".RVF")); }), convert});
    Row row = summarise(QStringLiteral("RVF conversion of the clip"), figures);
    if (!QFileInfo(out).size())
        row.note = QStringLiteral("no output written");
    return row;
}

Row flowDirectory(Context& ctx, Runner& runner) {
    Window w;
    const QString out = QDir(ctx.work).filePath(QStringLiteral("directory-out"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    Step convert;
    convert.act = [&w, out] {
        w.prompts->fileAnswers.enqueue(out);
        w.click("convertFileButton");
    };
    convert.done = settled(2000);
    const auto figures =
        runner.run(*w.screen, {setupStep(
                                   [&w, &ctx] {
                                       w.prompts->fileAnswers.enqueue(ctx.clipFolder);
                                       w.click("openDirectoryButton");
                                   },
                                   1000),
                               convert});
    Row row = summarise(QStringLiteral("directory conversion, 3 clips"), figures);
    const int written = int(QDir(out).entryList(QDir::Files).size());
    if (written != 3)
        row.note = QStringLiteral("%1 outputs written").arg(written);
    return row;
}

// Lists the simulator, presses "Connect to Vidlet" and chooses it; the OK is the user's action.
Step chooseDevice(Window& w, DeviceSimulator& sim) {
    return setupStep([&w, &sim] {
        w.ports->setPorts({sim.record()});
        w.showDeviceTab();
        w.click("selectVDLButton");
        auto* list = w.find<QListWidget>("deviceList");
        list->setCurrentRow(0);
    });
}

bool connectedShown(Window& w) {
    return w.find<QAbstractButton>("selectVDLButton")->text() ==
               QLatin1String("Connected to Vidlet") &&
           !QGuiApplication::overrideCursor();
}

Step pressOk(Window& w, std::function<bool(const StepClock&)> done) {
    Step ok;
    ok.act = [&w] { Window::clickWidget(w.find<QAbstractButton>("deviceOkButton")); };
    ok.done = std::move(done);
    ok.result = Step::WhenDone;
    return ok;
}

Row flowDeviceIdle(Context&, Runner& runner) {
    DeviceSimulator sim;
    Window w;
    Step idle;
    idle.act = [] {};
    idle.done = [](const StepClock& c) { return c.sinceStart() >= 10000; };
    idle.result = Step::None;
    const auto figures = runner.run(
        *w.screen, {chooseDevice(w, sim),
                    pressOk(w, [&w](const StepClock&) { return connectedShown(w); }), idle});
    Row row = summarise(QStringLiteral("connect, then 10 s connected"), figures);
    row.note = QStringLiteral("result: the connect");
    return row;
}

Row flowDeviceSilent(Context&, Runner& runner) {
    DeviceSimulator sim;
    sim.setSilent(true);
    Window w;
    const auto figures =
        runner.run(*w.screen, {chooseDevice(w, sim), pressOk(w, [&w](const StepClock&) {
                                   return connectedShown(w) || w.prompts->count("error") > 0;
                               })});
    return summarise(QStringLiteral("connect, device never answers"), figures);
}

Row flowDeviceStuck(Context& ctx, Runner& runner) {
    DeviceSimulator sim;
    Window w;
    std::unique_ptr<Watchdog> watchdog;
    Step stop = setupStep([&sim] { sim.stopReading(); }, 200);
    Step toggle;
    toggle.act = [&] {
        watchdog =
            std::make_unique<Watchdog>(std::chrono::milliseconds(qint64(ctx.hangLimit * 1000)),
                                       [&sim] { sim.resumeReading(); });
        Window::clickWidget(w.find<QAbstractButton>("loopVideoSwitch"));
    };
    toggle.done = [&](const StepClock& c) {
        return w.prompts->count("error") > 0 || (watchdog->fired() && c.quietFor() >= 1000);
    };
    toggle.result = Step::WhenDone;
    const auto figures =
        runner.run(*w.screen, {chooseDevice(w, sim),
                               pressOk(w, [&w](const StepClock&) { return connectedShown(w); }),
                               stop, toggle});
    std::vector<StepFigures> toggled{figures.back()};
    Row row = summarise(QStringLiteral("switch click, device stops reading"), toggled);
    if (watchdog && watchdog->fired()) {
        row.result = QStringLiteral("never");
        row.note = QStringLiteral("hung; the device read again after %1 s").arg(ctx.hangLimit);
    } else {
        row.note = QStringLiteral("result: the failure shown");
    }
    return row;
}

Row flowHelp(Context& ctx, Runner& runner) {
    Window w;
    const QString started = QDir(ctx.fakeOpener).filePath(QStringLiteral("opened"));
    const QString ended = QDir(ctx.fakeOpener).filePath(QStringLiteral("ended"));
    QFile::remove(started);
    QFile::remove(ended);
    Step help;
    help.act = [&w] { w.click("openHelpButton"); };
    help.done = [started](const StepClock&) { return QFileInfo::exists(started); };
    help.result = Step::WhenDone;
    Step viewer;
    viewer.act = [] {};
    viewer.done = [ended](const StepClock& c) {
        return QFileInfo::exists(ended) && c.children == 0;
    };
    viewer.result = Step::None;
    const auto figures = runner.run(*w.screen, {help, viewer});
    Row row = summarise(QStringLiteral("Help, opener takes 3 s"), figures);
    row.note = QStringLiteral("result: the opener started");
    return row;
}

struct Flow {
    const char* name;
    Row (*run)(Context&, Runner&);
};
const Flow kFlows[] = {
    {"open", flowOpen},
    {"lists", flowListChanges},
    {"theme", flowTheme},
    {"convert", flowConvert},
    {"directory", flowDirectory},
    {"device-idle", flowDeviceIdle},
    {"device-silent", flowDeviceSilent},
    {"device-stuck", flowDeviceStuck},
    {"help", flowHelp},
};

bool writeFakeOpener(const QString& folder) {
    // Writes its arguments when it starts and a second mark when it ends, 3 s later, as a
    // viewer run in the foreground would.
    const QString path = QDir(folder).filePath(QStringLiteral("xdg-open"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(
        "#!/bin/sh\n"
        "dir=\"$(dirname \"$0\")\"\n"
        "printf '%s\\n' \"$@\" > \"$dir/opened\"\n"
        "sleep 3\n"
        "touch \"$dir/ended\"\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The offscreen platform's note that it cannot pass size hints on is no news here.
QtMessageHandler previousHandler = nullptr;
void quietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    if (previousHandler)
        previousHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    previousHandler = qInstallMessageHandler(quietPlatformNotes);
    QApplication app(argc, argv);
    setApplicationFolder(QCoreApplication::applicationDirPath());
    fixFfmpegBin();

    QStringList only;
    QString clips;
    Context ctx;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--clips") && i + 1 < args.size())
            clips = args[++i];
        else if (args[i] == QLatin1String("--hang-limit") && i + 1 < args.size())
            ctx.hangLimit = args[++i].toDouble();
        else if (args[i] == QLatin1String("--list")) {
            for (const Flow& f : kFlows)
                print(QString::fromLatin1(f.name));
            return 0;
        } else {
            print(
                QStringLiteral("usage: bench_gui_stall [--only FLOW[,FLOW...]] [--clips DIR] "
                               "[--hang-limit S] [--list]"));
            return 2;
        }
    }
    for (const QString& name : only) {
        if (std::none_of(std::begin(kFlows), std::end(kFlows),
                         [&](const Flow& f) { return name == QLatin1String(f.name); })) {
            print(QStringLiteral("unknown flow %1 (see --list)").arg(name));
            return 2;
        }
    }

    QTemporaryDir temp;
    if (clips.isEmpty())
        clips = temp.filePath(QStringLiteral("clips"));
    QDir().mkpath(clips);
    ctx.ffmpeg = FFMPEG_BIN;
    ctx.clip = QDir(clips).filePath(QStringLiteral("clip-1080p-60s.mp4"));
    ctx.clipFolder = QDir(clips).filePath(QStringLiteral("directory"));
    ctx.work = temp.filePath(QStringLiteral("work"));
    ctx.fakeOpener = temp.filePath(QStringLiteral("opener"));
    QDir().mkpath(ctx.clipFolder);
    QDir().mkpath(ctx.work);
    QDir().mkpath(ctx.fakeOpener);
    if (!QFileInfo(ctx.ffmpeg).isExecutable()) {
        print(QStringLiteral("no FFmpeg at %1 (run from the build's resource folder)")
                  .arg(ctx.ffmpeg));
        return 1;
    }
    print(QStringLiteral("making the clips in %1 ...").arg(clips));
    bool made = makeBenchClip(ctx.ffmpeg, ctx.clip, 60, 1920, 1080);
    for (int i = 0; i < 3 && made; ++i)
        made = makeBenchClip(ctx.ffmpeg,
                             QDir(ctx.clipFolder).filePath(QStringLiteral("clip%1.mp4").arg(i)), 10,
                             1280, 720, 440 + 110 * i);
    if (!made || !writeFakeOpener(ctx.fakeOpener)) {
        print(QStringLiteral("could not make the clips or the help opener"));
        return 1;
    }
    // The help opener is found first on PATH.
    qputenv("PATH", QFile::encodeName(ctx.fakeOpener) + ':' + qgetenv("PATH"));

    ChildWatch children;
    ctx.children = &children;
    Runner runner(children);
    DiagCapture quiet;  // the window's diagnostic lines are not the benchmark's output

    print(QStringLiteral("%1  %2  %3  %4")
              .arg(QStringLiteral("flow"), -36)
              .arg(QStringLiteral("longest gap"), 11)
              .arg(QStringLiteral("result on screen"), -26)
              .arg(QStringLiteral("note")));
    for (const Flow& f : kFlows) {
        if (!only.isEmpty() && !only.contains(QLatin1String(f.name)))
            continue;
        const Row row = f.run(ctx, runner);
        print(QStringLiteral("%1  %2  %3  %4")
                  .arg(row.flow, -36)
                  .arg(row.gap, 11)
                  .arg(row.result, -26)
                  .arg(row.note));
    }
    return 0;
}
