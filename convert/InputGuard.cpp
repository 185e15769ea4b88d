#include "convert/InputGuard.h"

#include <QFileInfo>

namespace conversion {

QString InputGuard::canonicalKey(const QString& path) {
    // clip.AVI and clip.avi are one file where the file system ignores case; elsewhere the file
    // identity decides.
    return fileNameKey(QFileInfo(path).canonicalFilePath());
}

InputGuard::InputGuard(const QStringList& inputs) {
    for (const QString& input : inputs) {
        const QString key = canonicalKey(input);
        if (!key.isEmpty())
            m_canonical.insert(key);
        if (const std::optional<FileIdentity> identity = fileIdentityOf(input))
            m_nodes.insert(*identity);
    }
}

bool InputGuard::protects(const QString& path) const {
    const QString key = canonicalKey(path);
    if (key.isEmpty())
        return false;
    if (m_canonical.contains(key))
        return true;
    const std::optional<FileIdentity> identity = fileIdentityOf(path);
    return identity && m_nodes.contains(*identity);
}

}  // namespace conversion
