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
// The start-up row times fresh processes of this program (--startup-child) from their start until
// the window is mapped, the real window beside a bare one. The open and the list changes have a
// row of FFmpeg alone: the argument lists the window ran, recorded from /proc, run again without
// a shell, and ours/limit.
//
// A device that stops reading can hang a window for good: after --hang-limit seconds the
// benchmark's own thread makes the simulated device read again, and the row says so.
//
//   bench_gui_stall [--only FLOW[,FLOW...]] [--clips DIR] [--hang-limit S] [--list]
//   bench_gui_stall --startup-child ours|bare MS   (the start-up row's child)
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
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMutex>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
// every 2 ms on a thread of its own, so that the GUI thread pays nothing for it; and the argument
// list of each child seen, in the order they were first seen (a run of a few milliseconds can be
// missed, an FFmpeg grab or probe is not).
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
    // How many children were seen so far.
    int seen() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_lists.size());
    }
    // The argument lists of the children seen from index `from` to `to`.
    std::vector<QStringList> lists(int from, int to) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<QStringList>(m_lists.begin() + from, m_lists.begin() + to);
    }

private:
    static QStringList commandLine(const char* pid) {
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%.255s/cmdline", pid);
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        for (const QByteArray& part : f.readAll().split('\0'))
            args << QString::fromLocal8Bit(part);
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        return args;
    }
    void countChildren() {
        const long self = long(getpid());
        int n = 0;
        DIR* proc = opendir("/proc");
        if (!proc)
            return;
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
            long long startTime = 0;
            if (!close || std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2 || ppid != self)
                continue;
            ++n;
            // Field 22, the start time, tells a new child from an old one with the same id.
            const char* field = close + 1;
            for (int i = 0; i < 19 && field; ++i)
                field = std::strchr(field + 1, ' ');
            if (field)
                std::sscanf(field, " %lld", &startTime);
            const QString key =
                QString::fromLatin1(e->d_name) + QLatin1Char('@') + QString::number(startTime);
            if (m_known.contains(key))
                continue;
            // A child between its fork and its exec still has this program's list.
            const QStringList args = commandLine(e->d_name);
            if (args.isEmpty() || args == m_selfArgs)
                continue;
            m_known.insert(key);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lists.push_back(args);
        }
        closedir(proc);
        m_count = n;
    }
    void run() {
        while (!m_stop) {
            countChildren();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    const QStringList m_selfArgs = commandLine("self");
    QSet<QString> m_known;
    mutable std::mutex m_mutex;
    std::vector<QStringList> m_lists;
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
            const quint64 hash = qHashBits(shown.constBits(), size_t(shown.sizeInBytes()));
            if (hash != m_canvasHash)
                ++m_canvasChanges;
            m_canvasHash = hash;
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

    // How often the canvas's picture was seen to change.
    int canvasChanges() const { return m_canvasChanges; }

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
    int m_canvasChanges = 0;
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
    std::vector<QStringList> runs;  // the child processes the step started
    int canvasChanges = 0;          // how often the preview canvas's picture changed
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
            m_runsAtStart = m_children.seen();
            m_canvasAtStart = m_screen->canvasChanges();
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
        m_current.runs = m_children.lists(m_runsAtStart, m_children.seen());
        m_current.canvasChanges = m_screen->canvasChanges() - m_canvasAtStart;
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
    int m_runsAtStart = 0;
    int m_canvasAtStart = 0;
    StepClock m_state;
    StepFigures m_current;
    std::vector<StepFigures> m_figures;
};

// The real window in a root window, with the benchmark's services.
// Runs the event loop until `window` is mapped (exposed on the platform, its first frame drawn);
// the milliseconds on `clock` by then, -1 when it never was. One pass of the loop at a time:
// what the window does after its first frame is not part of the time.
qint64 waitForMapped(QWidget* window, const QElapsedTimer& clock) {
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (waited.elapsed() > 10000) {
            print(QStringLiteral("the window was not exposed"));
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return clock.elapsed();
}

struct Window {
    Window() : Window(QElapsedTimer()) {}
    // `since` started: mappedMs counts from it, else from the start of the build.
    explicit Window(QElapsedTimer since) {
        QElapsedTimer clock = since;
        if (!clock.isValid())
            clock.start();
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
        mappedMs = waitForMapped(root.get(), clock);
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
    qint64 mappedMs = -1;  // from the start of the build until the window was mapped
};

// A bare Qt window of the same kind: a main window whose frame holds two empty tabs of the
// window's tabs' least size. The milliseconds on `clock` until it is mapped.
qint64 bareWindowMappedMs(const QElapsedTimer& clock) {
    const QSize size(400, 400);
    QMainWindow root;
    root.setWindowTitle(QStringLiteral("bare"));
    auto* tabs = new QTabWidget;
    auto* first = new QWidget;
    first->setMinimumSize(size);
    tabs->addTab(first, QStringLiteral("one"));
    tabs->addTab(new QWidget, QStringLiteral("two"));
    root.setCentralWidget(tabs);
    root.layout()->setSizeConstraint(QLayout::SetFixedSize);
    root.show();
    return waitForMapped(&root, clock);
}

struct Row {
    QString flow;
    QString gap;
    QString result;
    QString note;
    std::vector<std::array<QString, 4>> more;  // rows that belong to this one
};

QString ms(qint64 v) {
    return QString::number(v) + QStringLiteral(" ms");
}

Row summarise(const QString& flow, const std::vector<StepFigures>& figures, int resultSteps = 1) {
    Row row{flow, QString(), QString(), QString(), {}};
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

// The frame size of a preview list (rgb24 at the size of its scale filter), 0 for any other
// list.
qint64 previewFrameBytes(const QStringList& args) {
    if (!args.contains(QLatin1String("image2pipe")) || !args.contains(QLatin1String("rgb24")))
        return 0;
    static const QRegularExpression size(QStringLiteral("^scale=(\\d+):(\\d+)"));
    const QRegularExpressionMatch m =
        size.match(args.value(args.indexOf(QLatin1String("-vf")) + 1));
    return m.hasMatch() ? m.captured(1).toLongLong() * m.captured(2).toLongLong() * 3 : 0;
}

// The time FFmpeg takes for `args` on its own, started without a shell (posix_spawn): for a
// preview list until the frame's bytes are read (it would go on with the next frames), for any
// other list (the probe) until it has ended. The median of three runs, in ms; -1 on failure.
qint64 ffmpegAloneMs(const QStringList& args) {
    const qint64 frameBytes = previewFrameBytes(args);
    std::vector<qint64> times;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<QByteArray> bytes;
        for (const QString& a : args)
            bytes.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (frameBytes > 0)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        QElapsedTimer clock;
        clock.start();
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            return -1;
        }
        std::vector<char> buffer(1 << 20);
        qint64 got = 0;
        for (;;) {
            const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
            if (frameBytes > 0 && got >= frameBytes)
                break;
        }
        qint64 took = clock.elapsed();
        if (frameBytes > 0)
            ::kill(pid, SIGKILL);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (frameBytes == 0)
            took = clock.elapsed();
        else if (got < frameBytes)
            return -1;
        times.push_back(took);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// FFmpeg alone for the runs of a step that give its result: the probe runs and the last preview
// list (a superseded grab's picture is never shown). 0 when the step ran none.
qint64 stepLimitMs(const std::vector<QStringList>& runs, QHash<QString, qint64>& known) {
    qint64 sum = 0;
    int lastPreview = -1;
    for (int i = 0; i < int(runs.size()); ++i)
        if (previewFrameBytes(runs[i]) > 0)
            lastPreview = i;
    for (int i = 0; i < int(runs.size()); ++i) {
        if (previewFrameBytes(runs[i]) > 0 && i != lastPreview)
            continue;
        const QString key = runs[i].join(QChar(0));
        if (!known.contains(key))
            known.insert(key, ffmpegAloneMs(runs[i]));

        sum += std::max<qint64>(0, known.value(key));
    }
    return sum;
}

// The row of FFmpeg alone beside a flow's row: the limit of each result and ours against it. A
// step whose picture stayed as it was (a format change) waits for no grab: its limit is 0.
void addLimitRow(Row& row, const std::vector<StepFigures>& figures) {
    QHash<QString, qint64> known;
    qint64 ours = 0;
    qint64 limit = 0;
    int runs = 0;
    int steps = 0;
    for (const StepFigures& f : figures) {
        if (f.result < 0)
            continue;
        ours += f.result;
        if (f.canvasChanges > 0)
            limit += stepLimitMs(f.runs, known);
        runs += int(f.runs.size());
        ++steps;
    }
    const QString ratio =
        limit > 0 ? QString::number(double(ours) / double(limit), 'f', 2) : QStringLiteral("-");
    row.more.push_back({QStringLiteral("  FFmpeg alone, the same lists"), QString(),
                        steps > 1 ? QStringLiteral("mean %1").arg(ms(limit / steps)) : ms(limit),
                        QStringLiteral("ours/limit %1; %2 FFmpeg runs in %3 steps")
                            .arg(ratio)
                            .arg(runs)
                            .arg(steps)});
}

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
    Row row = summarise(QStringLiteral("open a 1920x1080 60 s clip"), figures);
    addLimitRow(row, figures);
    return row;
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
    Row row = summarise(QStringLiteral("12 list changes, clip loaded"), figures, 12);
    addLimitRow(row, figures);
    return row;
}

Row flowTheme(Context& ctx, Runner& runner) {
    Window w;
    // Light to dark, and back.
    std::vector<Step> steps{openClipStep(w, ctx.clip, false)};
    for (const char* appearance : {"Dark", "Light"}) {
        Step flip;
        flip.act = [&w, appearance] { w.appearance->set(QString::fromLatin1(appearance)); };
        flip.done = settled(1500);
        steps.push_back(flip);
    }
    const auto figures = runner.run(*w.screen, steps);
    Row row = summarise(QStringLiteral("theme flip and back, clip loaded"), figures, 2);
    int runs = 0;
    int changes = 0;
    for (const StepFigures& f : figures) {
        runs += int(f.runs.size());
        changes += f.canvasChanges;
    }
    row.note =
        QStringLiteral("%1 FFmpeg runs, the picture changed %2 times").arg(runs).arg(changes);
    return row;
}

// The time from the start of a fresh process of this program until its window is mapped: the
// real window, or a bare one (--startup-child). -1 when the child failed.
qint64 startupChildMs(const QString& kind) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    // The child counts from this moment on the same monotonic clock: its start-up, the loading
    // of the libraries included.
    QElapsedTimer now;
    now.start();
    child.setArguments(
        {QStringLiteral("--startup-child"), kind, QString::number(now.msecsSinceReference())});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const qint64 v = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

Row flowStartup(Context&, Runner&) {
    // Alternately, each in a fresh process, after one of each that fills the disk cache.
    std::vector<qint64> ours;
    std::vector<qint64> bare;
    for (int i = 0; i < 6; ++i) {
        const qint64 o = startupChildMs(QStringLiteral("ours"));
        const qint64 b = startupChildMs(QStringLiteral("bare"));
        if (o < 0 || b < 0)
            return Row{QStringLiteral("start-up: the window mapped"),
                       QStringLiteral("-"),
                       QStringLiteral("-"),
                       QStringLiteral("the start-up child failed"),
                       {}};
        if (i == 0)
            continue;
        ours.push_back(o);
        bare.push_back(b);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(bare.begin(), bare.end());
    const qint64 o = ours[ours.size() / 2];
    const qint64 b = bare[bare.size() / 2];
    return Row{
        QStringLiteral("start-up: the window mapped"),
        QStringLiteral("-"),
        ms(o),
        QStringLiteral("from the start of a process, median of 5; a bare window %1, "
                       "ours/bare %2")
            .arg(ms(b))
            .arg(b > 0 ? QString::number(double(o) / double(b), 'f', 2) : QStringLiteral("-")),
        {}};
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
    {"startup", flowStartup},          {"open", flowOpen},
    {"lists", flowListChanges},        {"theme", flowTheme},
    {"convert", flowConvert},          {"directory", flowDirectory},
    {"device-idle", flowDeviceIdle},   {"device-silent", flowDeviceSilent},
    {"device-stuck", flowDeviceStuck}, {"help", flowHelp},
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
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    previousHandler = qInstallMessageHandler(quietPlatformNotes);
    QApplication app(argc, argv);
    setApplicationFolder(QCoreApplication::applicationDirPath());
    fixFfmpegBin();
    if (argc == 4 && qstrcmp(argv[1], "--startup-child") == 0) {
        // From the moment the parent started this process until now, then on from now.
        sinceStart.start();
        const qint64 offset = sinceStart.msecsSinceReference() - QByteArray(argv[3]).toLongLong();
        const bool ours = qstrcmp(argv[2], "ours") == 0;
        qint64 mapped = -1;
        if (ours) {
            DiagCapture quiet;
            Window w(sinceStart);
            mapped = w.mappedMs;
        } else {
            mapped = bareWindowMappedMs(sinceStart);
        }
        std::printf("%lld\n", static_cast<long long>(mapped < 0 ? -1 : mapped + offset));
        std::fflush(stdout);
        return mapped >= 0 ? 0 : 1;
    }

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
    // The flows run inside the application's event loop, as the window's handlers do.
    QTimer::singleShot(0, [&] {
        for (const Flow& f : kFlows) {
            if (!only.isEmpty() && !only.contains(QLatin1String(f.name)))
                continue;
            const Row row = f.run(ctx, runner);
            std::vector<std::array<QString, 4>> lines{{row.flow, row.gap, row.result, row.note}};
            lines.insert(lines.end(), row.more.begin(), row.more.end());
            for (const auto& line : lines)
                print(QStringLiteral("%1  %2  %3  %4")
                          .arg(line[0], -36)
                          .arg(line[1], 11)
                          .arg(line[2], -26)
                          .arg(line[3]));
        }
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
