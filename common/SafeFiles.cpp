#include "common/SafeFiles.h"

#include "common/FileReplace.h"
#include "common/SafeFilesPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace safefiles {

QString platform::notRegular() {
    return QStringLiteral("not a regular file");
}

std::optional<QString> inputProblem(const QString& path) {
    QFile file(path);
    QString error;
    if (openForReading(file, error))
        return std::nullopt;
    return error == platform::notRegular() ? error : QStringLiteral("cannot read: ") + error;
}

bool writeAll(QIODevice& out, const char* data, qint64 size, QString& error) {
    qint64 done = 0;
    while (done < size) {
        // A write may take only part: if 4 of 10 bytes go out, the next round offers 6 from data +
        // 4.
        const qint64 n = out.write(data + done, size - done);
        // Zero counts as a failure too, as the loop would otherwise never end.
        if (n <= 0) {
            error = out.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

bool writeAll(QIODevice& out, const QByteArray& bytes, QString& error) {
    return writeAll(out, bytes.constData(), bytes.size(), error);
}

bool closeChecked(QFile& file, QString& error) {
    // A file that is not open counts as closed without error.
    if (!file.isOpen())
        return true;
    if (!file.flush()) {
        // The reason is read before close, which may change the file's error state.
        error = file.errorString();
        file.close();
        return false;
    }
    // Clears older errors, so that the test after close sees only what close itself reports.
    file.unsetError();
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString& error) {
    QFile file(path);
    if (!openForWriting(file, true, error))
        return false;
    if (!writeAll(file, bytes, error)) {
        // A plain close, because closeChecked could replace the reason the write gave.
        file.close();
        return false;
    }
    return closeChecked(file, error);
}

QString writtenPath(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    // As many links as the system follows itself; a loop then fails at the open, with its reason.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            break;
        current = next;
    }
    return current;
}

namespace {

const QString kPartTag = QStringLiteral(".part");
constexpr int kRandomLength = 6;

QString randomPart() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < kRandomLength; ++i)
        text += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return text;
}

QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot);
}

// ".clip.avi." + random + ".part" + ".avi": hidden, and the output's extension last (also when
// the output is a link to a file named otherwise).
QString temporaryName(const QString& fileName, const QString& random, const QString& extension) {
    return u'.' + fileName + u'.' + random + kPartTag + extension;
}

// ".<name>." + six ASCII letters or digits + ".part" at `partAt`.
bool temporaryPartAt(const QString& fileName, qsizetype partAt) {
    const qsizetype randomAt = partAt - kRandomLength;
    // The name before it holds at least one character after the leading dot.
    if (randomAt - 1 < 2 || fileName.mid(partAt, kPartTag.size()) != kPartTag ||
        fileName.at(randomAt - 1) != u'.')
        return false;
    for (qsizetype i = randomAt; i < partAt; ++i) {
        const char16_t c = fileName.at(i).unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

}  // namespace

bool isTemporaryOutputName(const QString& fileName) {
    // Matched by hand rather than by a regular expression: the conversions' threads ask, and
    // Qt's per-thread matching stack is torn down wrongly at a thread's end in the MinGW builds
    // for Windows (the program then crashes as a conversion's thread ends).
    if (!fileName.startsWith(u'.'))
        return false;
    // ".part" last, or followed by the output's extension, which holds no dot.
    if (fileName.endsWith(kPartTag) && temporaryPartAt(fileName, fileName.size() - kPartTag.size()))
        return true;
    const qsizetype lastDot = fileName.lastIndexOf(u'.');
    return lastDot > 0 && temporaryPartAt(fileName, lastDot - kPartTag.size());
}

TemporaryOutput::~TemporaryOutput() {
    if (!m_done && !m_path.isEmpty())
        discard();
    release();
}

void TemporaryOutput::release() {
    platform::releaseLock(m_lock);
}

bool TemporaryOutput::create(const QString& output, QString& error) {
    m_target = writtenPath(output);
    const QFileInfo target(m_target);
    const QString folder = target.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            folder + u'/' + temporaryName(target.fileName(), randomPart(), extensionOf(output));
        switch (platform::createLocked(path, m_target, m_lock, error)) {
            case platform::Created::NameTaken:
                continue;
            case platform::Created::Failed:
                return false;
            case platform::Created::Yes:
                m_path = path;
                return true;
        }
    }
    error = QStringLiteral("no free temporary name");
    return false;
}

bool TemporaryOutput::commit(QString& error) {
    if (m_path.isEmpty() || m_done)
        return true;
    if (const QString problem = replaceFile(m_path, m_target); !problem.isEmpty()) {
        error = problem;
        m_done = true;  // what it holds is the user's now: it stays
        return false;
    }
    m_done = true;
    release();
    return true;
}

void TemporaryOutput::discard() {
    if (!m_path.isEmpty() && !m_done)
        QFile::remove(m_path);
    m_done = true;
}

QStringList leftOverTemporaries(const QString& output) {
    const QFileInfo target(writtenPath(output));
    const QString prefix = u'.' + target.fileName() + u'.';
    QStringList found;
    const QDir folder(target.absolutePath());
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // Its own name, not one of another output's that begins alike (".clip.avi.x.avi").
        if (!name.startsWith(prefix) || !isTemporaryOutputName(name) ||
            temporaryName(target.fileName(), name.mid(prefix.size(), kRandomLength),
                          extensionOf(output)) != name)
            continue;
        const QString path = folder.filePath(name);
        // A run that still writes holds its lock.
        if (!platform::unlocked(path))
            continue;
        found << path;
    }
    return found;
}

}  // namespace safefiles
