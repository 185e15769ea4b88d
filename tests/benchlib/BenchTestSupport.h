// Shared pieces of the bench library's tests: a recorder of the library's pauses, a mount
// table given by the test, and fake picotool executables.
#pragma once

#include "benchlib/BenchBase.h"
#include "benchlib/RemovableDrives.h"
#include "support/MediaTools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QThread>

#include <functional>

// Records every pause of the bench library while it lives. By default a pause is only
// recorded, so tests do not wait; `sleepToo` keeps the real sleeping. `beforeRecord`, when
// set, runs first (with the pause's 1-based number).
class PauseRecorder {
public:
    explicit PauseRecorder(bool sleepToo = false) : m_sleepToo(sleepToo) {
        m_previous = setBenchPauseFunction([this](int ms) {
            int number;
            {
                QMutexLocker lock(&m_mutex);
                number = m_pauses.size() + 1;
            }
            if (beforeRecord)
                beforeRecord(number, ms);
            {
                QMutexLocker lock(&m_mutex);
                m_pauses.push_back(ms);
            }
            if (m_sleepToo)
                QThread::msleep(ulong(ms));
        });
    }
    ~PauseRecorder() { setBenchPauseFunction(std::move(m_previous)); }
    PauseRecorder(const PauseRecorder&) = delete;
    PauseRecorder& operator=(const PauseRecorder&) = delete;

    QList<int> pauses() const {
        QMutexLocker lock(&m_mutex);
        return m_pauses;
    }

    std::function<void(int number, int ms)> beforeRecord;

private:
    bool m_sleepToo;
    mutable QMutex m_mutex;
    QList<int> m_pauses;
    BenchPauseFunction m_previous;
};

// Hands out one table per call; the last one stays once the list is used up.
class FakeMounts : public MountTable {
public:
    explicit FakeMounts(QList<QList<DiskPartition>> tables) : m_tables(std::move(tables)) {}
    QList<DiskPartition> partitions() const override {
        const qsizetype i = qMin<qsizetype>(m_calls, m_tables.size() - 1);
        ++m_calls;
        return i >= 0 ? m_tables[i] : QList<DiskPartition>();
    }
    int calls() const { return m_calls; }

private:
    QList<QList<DiskPartition>> m_tables;
    mutable int m_calls = 0;
};

#ifdef BENCH_FAKE_PICOTOOL
// A fake picotool: a copy of the program fake_picotool in `folder`, named `name` (as the real
// tool is, without ".exe" on Windows too). Every call appends its arguments, joined by "|", to
// <name>.log. "info" counts its calls and reports a device ("Program Information") only from
// call `readyAtCall` on; before that it says there is none and exits with 1. Then a
// sub-command prints the bytes of <name>.<sub-command>.out; with a <name>.<sub-command>.out2 it
// then waits for <name>.go to appear (logging "go timeout" after 5 s) and prints that too.
// <name>.exit, when present, holds the exit status.
class FakePicotool {
public:
    FakePicotool(const QString& folder, const QString& name, int readyAtCall)
        : m_base(QDir(folder).filePath(name)) {
        QFile::copy(QStringLiteral(BENCH_FAKE_PICOTOOL), m_base);
        QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(QStringLiteral(".ready"), QByteArray::number(readyAtCall));
    }

    // Sets what a sub-command prints ("info" included: it follows the device report).
    void setOutput(const QString& subCommand, const QByteArray& bytes) {
        write(QLatin1Char('.') + subCommand + QStringLiteral(".out"), bytes);
    }
    void setSecondOutput(const QString& subCommand, const QByteArray& bytes) {
        write(QLatin1Char('.') + subCommand + QStringLiteral(".out2"), bytes);
    }
    void setExitStatus(int status) { write(QStringLiteral(".exit"), QByteArray::number(status)); }
    void letGo() { write(QStringLiteral(".go"), QByteArray()); }

    QStringList calls() const { return media::fileLines(m_base + QStringLiteral(".log")); }
    QString path() const { return m_base; }

private:
    void write(const QString& suffix, const QByteArray& bytes) {
        QFile f(m_base + suffix);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    QString m_base;
};
#endif
