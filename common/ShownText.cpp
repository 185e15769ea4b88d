/*
 * Copies a text, one UTF-16 unit at a time, while replacing its control characters by visible
 * escapes.
 */
#include "common/ShownText.h"

QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Surrogate units lie far above 0x9F and pass unchanged, so a character made of two units
        // stays whole.
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u <= 0x9F)) {
            out += c;
            continue;
        }
        switch (u) {
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            case 0x1B:
                out += QStringLiteral("\\e");
                break;
            default:
                // Two lower-case hex digits: DEL gives \x7f, a zero character \x00.
                out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
                break;
        }
    }
    return out;
}
