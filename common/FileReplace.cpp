#include "common/FileReplace.h"

QString windowsReplaceProblem(quint32 code, const QString& systemText) {
    // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION: a file that another
    // program has open without letting it be deleted, which players do.
    constexpr quint32 kAccessDenied = 5;
    constexpr quint32 kSharingViolation = 32;
    constexpr quint32 kLockViolation = 33;
    if (code == kAccessDenied || code == kSharingViolation || code == kLockViolation)
        return QStringLiteral(
            "the file is open in another program (a video player?): close it there and convert "
            "again");
    return systemText.isEmpty() ? QStringLiteral("error %1").arg(code) : systemText;
}
