#include "benchlib/BenchBase.h"

#include "common/Console.h"

#include <QMutex>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

// Bench scripts print coloured lines (bcolors) and UTF-8 names: the console shows them from the
// program's start on, before its main runs (Windows; nothing to do elsewhere).
[[maybe_unused]] const bool g_consolePrepared = (console::prepare(), true);

QMutex& pauseMutex() {
    static QMutex m;
    return m;
}

BenchPauseFunction& pauseRef() {
    static BenchPauseFunction f;
    return f;
}

constexpr int kPausePerPortMs = 50;

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

BenchPauseFunction setBenchPauseFunction(BenchPauseFunction pause) {
    QMutexLocker lock(&pauseMutex());
    BenchPauseFunction previous = std::move(pauseRef());
    pauseRef() = std::move(pause);
    return previous;
}

void benchPause(int ms) {
    BenchPauseFunction f;
    {
        QMutexLocker lock(&pauseMutex());
        f = pauseRef();
    }
    if (f)
        f(ms);
    else if (ms > 0)
        QThread::msleep(ulong(ms));
}

bool deviceNameLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Compare the two digit runs as numbers: skip leading zeros, then the longer run
            // is the larger number, then the first differing digit decides.
            qsizetype ie = i;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            qsizetype je = j;
            while (je < b.size() && b[je].isDigit())
                ++je;
            qsizetype is = i;
            while (is < ie - 1 && a[is] == QLatin1Char('0'))
                ++is;
            qsizetype js = j;
            while (js < je - 1 && b[js] == QLatin1Char('0'))
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js;
            for (qsizetype k = 0; k < ie - is; ++k) {
                if (a[is + k] != b[js + k])
                    return a[is + k] < b[js + k];
            }
            // Equal numbers: fewer leading zeros first, so that the order stays total.
            if (ie - i != je - j)
                return ie - i < je - j;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

QList<PortRecord> portsByDeviceName(const PortEnumerator& ports) {
    QList<PortRecord> list = ports.ports();
    std::stable_sort(list.begin(), list.end(), [](const PortRecord& x, const PortRecord& y) {
        return deviceNameLess(x.device, y.device);
    });
    return list;
}

std::optional<QString> GetPortString(const QString& vendorAndProductID, qint64 timeoutMS,
                                     const PortEnumerator* ports) {
    const PortEnumerator& enumerator = ports ? *ports : defaultPortEnumerator();
    const qint64 deadline = nowMs() + timeoutMS;
    while (nowMs() < deadline) {
        for (const PortRecord& port : portsByDeviceName(enumerator)) {
            benchPause(kPausePerPortMs);
            if (port.hwid.contains(vendorAndProductID))
                return port.device;
        }
    }
    return std::nullopt;
}
