// Opening through Qt; a temporary output holds no lock yet.
#include "common/FileReplace.h"
#include "common/SafeFiles.h"
#include "common/SafeFilesPlatform.h"

#include <QFileInfo>

namespace safefiles {

bool openForReading(QFile& file, QString& error) {
    const QFileInfo info(file.fileName());
    if (!info.exists()) {
        error = QStringLiteral("No such file or directory");
        return false;
    }
    if (!info.isFile()) {
        error = platform::notRegular();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> outputProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return platform::notRegular();
    return std::nullopt;
}

bool openForWriting(QFile& file, bool truncate, QString& error) {
    const QString path = file.fileName();
    if (const std::optional<QString> problem = outputProblem(path)) {
        error = *problem;
        return false;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered |
                   (truncate ? QIODevice::Truncate : QIODevice::Append))) {
        error = heldOpenElsewhere(path).value_or(file.errorString());
        return false;
    }
    return true;
}

namespace platform {

Created createLocked(const QString& path, const QString&, Lock&, QString& error) {
    QFile file(path);
    if (file.exists())
        return Created::NameTaken;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = file.errorString();
        return Created::Failed;
    }
    file.close();
    return Created::Yes;
}

void releaseLock(Lock& lock) {
    lock = kNoLock;
}

bool unlocked(const QString&) {
    return true;
}

}  // namespace platform

}  // namespace safefiles
