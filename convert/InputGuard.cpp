/*
 * The constructor turns each input into a canonical path and, outside Windows, a device and inode
 * pair; protects() derives the same keys from an output path and looks for either in the two sets.
 * Both sides must keep using the same helpers, or equal files would stop matching.
 */
#include "convert/InputGuard.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace conversion {

namespace {
#ifndef Q_OS_WIN
bool nodeOf(const QString& path, std::pair<quint64, quint64>& node) {
    struct stat st {};
    // stat follows symbolic links, so a link yields its target's node.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    node = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}
#endif
}  // namespace

QString InputGuard::canonicalKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
#ifdef Q_OS_WIN
    // The file systems there ignore case: clip.AVI and clip.avi are one file. Elsewhere the
    // device and inode decide.
    return canonical.toCaseFolded();
#else
    return canonical;
#endif
}

InputGuard::InputGuard(const QStringList& inputs) {
    for (const QString& input : inputs) {
        const QString key = canonicalKey(input);
        // A path that does not exist has an empty canonical path and leaves no key.
        if (!key.isEmpty())
            m_canonical.insert(key);
#ifndef Q_OS_WIN
        std::pair<quint64, quint64> node;
        if (nodeOf(input, node))
            m_nodes.insert(node);
#endif
    }
}

bool InputGuard::protects(const QString& path) const {
    const QString key = canonicalKey(path);
    if (key.isEmpty())
        return false;
    if (m_canonical.contains(key))
        return true;
#ifndef Q_OS_WIN
    std::pair<quint64, quint64> node;
    if (nodeOf(path, node) && m_nodes.contains(node))
        return true;
#endif
    return false;
}

}  // namespace conversion
