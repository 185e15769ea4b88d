// rename(2) replaces the target in one step, also while another program reads it.
#include "common/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

QString replaceFile(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<QString> heldOpenElsewhere(const QString&) {
    return std::nullopt;
}
