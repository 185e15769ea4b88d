/*
 * Makes text and raw bytes printable. shownBytes walks its input, passes each valid UTF-8 sequence
 * that utf8SequenceAt finds through escapedControls, and writes a byte that fits none as a hex
 * escape, so malformed input never stops the walk.
 */
#include "app/cli/ShownText.h"

QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Surrogate halves pass this test unit by unit, so a character beyond U+FFFF comes out
        // whole.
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
                // Two digits are enough, as no value above 0x9F gets here: 0x07 becomes \x07.
                out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
                break;
        }
    }
    return out;
}

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0: a lead byte with its continuation
// bytes, neither an overlong form nor a surrogate nor beyond U+10FFFF.
qsizetype utf8SequenceAt(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = at(i);
    const qsizetype length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    // Checked before the continuation bytes are read: a sequence cut off by the end counts as
    // invalid.
    if (length == 0 || i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    }
    const uchar second = length > 1 ? at(i + 1) : 0;
    // The second byte decides these: E0 80 would start an overlong form, ED A0 80 would be the
    // surrogate U+D800, and F4 90 80 80 would be U+110000.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

}  // namespace

QString shownBytes(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        if (const qsizetype length = utf8SequenceAt(bytes, i)) {
            text += escapedControls(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        } else {
            text += QStringLiteral("\\x%1").arg(int(uchar(bytes[i])), 2, 16, QLatin1Char('0'));
            // Moves on by one byte only, so the bytes E2 41 give \xe2 and then A.
            ++i;
        }
    }
    return text;
}
