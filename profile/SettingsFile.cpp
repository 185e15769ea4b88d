/*
 * Turns a profile into one line of JSON and reads such a line back into a profile. settingsKeys()
 * fixes the order that both directions share: the writer pairs each key with the value at its
 * index, and the import picks the target field by that index. An import runs in two steps:
 * readSettingsFile() bounds and loads the bytes, then loadJSONSettings() parses them. The JSON
 * parser decides whether the text is valid and which member counts, while a second scan of the
 * same text recovers how each number was spelled. The last two functions judge the codes of a
 * filled profile and change nothing.
 */
#include "profile/SettingsFile.h"

#include "common/Diagnostics.h"
#include "common/SafeFiles.h"

#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <cmath>
#include <limits>

// The position of a key carries meaning: settingsJsonText() and loadJSONSettings() both work by
// index. A key added or moved here needs the same change in the writer's values and in the
// import's index ranges.
const QStringList& settingsKeys() {
    static const QStringList keys{
        QStringLiteral("outputFormat"),        QStringLiteral("videoBitDepth"),
        QStringLiteral("normalizeAudio"),      QStringLiteral("audioEnable"),
        QStringLiteral("TVTypeOption"),        QStringLiteral("videoWindowOption"),
        QStringLiteral("outputWidth"),         QStringLiteral("outputHeight"),
        QStringLiteral("outputFrameRate"),     QStringLiteral("outputAudioSampleRate"),
        QStringLiteral("outputBytesPerSecond")};
    return keys;
}

QString settingsJsonText(const ProfileSnapshot& p) {
    // One value per key, in the order of settingsKeys(). The loop below runs over the keys, so a
    // key without a value here would read past the end of this array. The frame rate is written as
    // a real even when it is whole; the last two values keep the kind they hold.
    const QString values[] = {QString::number(p.outputFormat),
                              QString::number(p.videoBitDepth),
                              QString::number(p.normalizeAudio),
                              QString::number(p.audioEnable),
                              QString::number(p.TVTypeOption),
                              QString::number(p.videoWindowOption),
                              QString::number(p.outputWidth),
                              QString::number(p.outputHeight),
                              Number::real(p.outputFrameRate.value).toText(),
                              p.outputAudioSampleRate.toText(),
                              p.outputBytesPerSecond.toText()};
    QStringList members;
    for (int i = 0; i < settingsKeys().size(); ++i)
        members << QLatin1Char('"') + settingsKeys()[i] + QStringLiteral("\": ") + values[i];
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString dumpJSONSettingsStr(const ProfileSnapshot& profile) {
    const QString text = settingsJsonText(profile);
    diag(text);
    return text;
}

namespace {

// The literal text of every number that is the value of a member of the top-level object. The
// parsed document no longer tells 24 from 24.0, and the file's number kind is kept.
QHash<QString, QString> topLevelNumberLiterals(const QString& text) {
    QHash<QString, QString> literals;
    // The scan's state: depth is 1 directly inside the top-level object, expectKey says that the
    // next string there is a member's name, and afterColon that a value is due. The caller has
    // already had the text accepted by the JSON parser, so strings are closed and brackets match.
    int depth = 0;
    bool expectKey = false;
    QString lastKey;
    bool afterColon = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            // A string: find its end, minding escapes.
            qsizetype j = i + 1;
            QString value;
            while (j < n && text[j] != QLatin1Char('"')) {
                // Steps over the backslash, so that an escaped quote does not end the string.
                if (text[j] == QLatin1Char('\\') && j + 1 < n)
                    ++j;
                value += text[j];
                ++j;
            }
            if (depth == 1 && expectKey) {
                // Keys with escapes are rare; re-read them through the JSON parser to be exact.
                const QString raw = text.mid(i, j - i + 1);
                const QJsonDocument keyDoc =
                    QJsonDocument::fromJson(QStringLiteral("[%1]").arg(raw).toUtf8());
                lastKey = keyDoc.isArray() && !keyDoc.array().isEmpty()
                              ? keyDoc.array().first().toString()
                              : value;
                // A key given twice has its last value, as the parser takes it.
                literals.remove(lastKey);
                // Until the next comma at this depth, a string is a value and must not replace
                // lastKey.
                expectKey = false;
            }
            afterColon = false;
            // Leaves i on the closing quote; the loop's own step moves past it. Brackets, commas
            // and colons inside a string are therefore never seen as structure.
            i = j;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            // A nested object is at depth 2 or more, so its keys are not recorded, even when one
            // has the name of a setting.
            expectKey = depth == 1 && c == QLatin1Char('{');
            afterColon = false;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
            afterColon = false;
        } else if (c == QLatin1Char(',')) {
            if (depth == 1)
                expectKey = true;
            afterColon = false;
        } else if (c == QLatin1Char(':')) {
            // Colons of nested objects do not count, which keeps their numbers out of the result.
            afterColon = depth == 1;
        } else if (afterColon && (c == QLatin1Char('-') || c == QLatin1Char('.') || c.isDigit())) {
            // The parser also takes ".5" for 0.5.
            qsizetype j = i;
            // Takes the whole run of characters a number can have without checking their order;
            // the parser has done that.
            while (j < n && (text[j].isDigit() || text[j] == QLatin1Char('-') ||
                             text[j] == QLatin1Char('+') || text[j] == QLatin1Char('.') ||
                             text[j] == QLatin1Char('e') || text[j] == QLatin1Char('E')))
                ++j;
            literals.insert(lastKey, text.mid(i, j - i));
            afterColon = false;
            // The loop's step then lands on the first character after the number, which may be the
            // comma or brace that the scan still needs.
            i = j - 1;
        } else if (!c.isSpace()) {
            // The first letter of true, false or null ends the wait, so such a member gets no
            // literal.
            afterColon = false;
        }
    }
    return literals;
}

// The spelling decides, not the value: "24.0" and "1e3" are reals, "24" is not.
bool isRealLiteral(const QString& literal) {
    return literal.contains(QLatin1Char('.')) || literal.contains(QLatin1Char('e')) ||
           literal.contains(QLatin1Char('E'));
}

// A whole number that fits the integer fields.
std::optional<int> asInteger(const QString& literal) {
    bool ok = false;
    if (!isRealLiteral(literal)) {
        const qlonglong v = literal.toLongLong(&ok);
        // The range is checked in 64 bits before narrowing, so 3000000000 is refused instead of
        // wrapping to another number.
        if (ok && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
        return std::nullopt;
    }
    const double d = literal.toDouble(&ok);
    // A real spelling is accepted when its value is whole: "210.0" gives 210, "210.5" gives
    // nothing. The range test must come before the conversion, since converting a double that does
    // not fit an int is undefined.
    if (!ok || !std::isfinite(d) || d != std::trunc(d) ||
        d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(d);
}

// Keeps the kind the file used: "10000" becomes an integer Number and "10000.0" a real one, so a
// later export can write it the same way.
std::optional<Number> asNumber(const QString& literal) {
    bool ok = false;
    if (!isRealLiteral(literal)) {
        const qlonglong v = literal.toLongLong(&ok);
        if (!ok)
            return std::nullopt;  // beyond 64 bits
        return Number::integer(v);
    }
    const double d = literal.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return Number::real(d);
}

}  // namespace

SettingsFileRead readSettingsFile(const QString& path) {
    SettingsFileRead result;
    QFile file(path);
    QString error;
    if (!safefiles::openForReading(file, error)) {
        result.problem = error;
        return result;
    }
    const QString tooLarge = QStringLiteral("larger than %1 KiB").arg(kSettingsFileLimit / 1024);
    if (file.size() > kSettingsFileLimit) {
        result.problem = tooLarge;
        return result;
    }
    // Asks for one byte more than the limit. The size test above saw the file at one moment only;
    // if it has grown since, 65537 bytes arrive instead of at most 65536 and the test below
    // notices.
    result.content = file.read(kSettingsFileLimit + 1);
    if (result.content.size() > kSettingsFileLimit) {
        result.content.clear();
        result.problem = tooLarge;
    } else if (file.error() != QFileDevice::NoError) {
        // Bytes read before the error are dropped, so a failed read does not pass on a partial
        // file.
        result.content.clear();
        result.problem = file.errorString();
    }
    return result;
}

// The status starts as Refused, so the early returns set only the problem. Fields are written
// straight into the caller's profile, and a stop does not undo the earlier ones; a caller that
// wants all or nothing passes a copy.
SettingsImport loadJSONSettings(ProfileSnapshot& profile, const QByteArray& content) {
    SettingsImport result;
    if (content.startsWith("\xEF\xBB\xBF")) {
        result.problem = QStringLiteral("the file starts with a byte-order mark");
        return result;
    }
    // Stateless makes a multi-byte character cut off at the end of the file an error, instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(content);
    if (utf8.hasError()) {
        result.problem = QStringLiteral("the file is not UTF-8 text");
        return result;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        result.problem = QStringLiteral("not JSON: %1").arg(error.errorString());
        return result;
    }
    if (!doc.isObject()) {
        result.problem = QStringLiteral("not a JSON object");
        return result;
    }
    const QJsonObject object = doc.object();
    const QHash<QString, QString> literals = topLevelNumberLiterals(text);

    // Targets for keys 0 to 5, in key order.
    int* codes[] = {&profile.outputFormat, &profile.videoBitDepth, &profile.normalizeAudio,
                    &profile.audioEnable,  &profile.TVTypeOption,  &profile.videoWindowOption};
    const QStringList& keys = settingsKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        if (!object.contains(key)) {
            result.status = SettingsImport::Status::Stopped;
            result.problem = QStringLiteral("\"%1\" is missing").arg(key);
            return result;
        }
        const QJsonValue value = object.value(key);
        const QString literal = literals.value(key);
        // Both sources must agree: the parser says the member is a number, the scan supplies its
        // text. A quoted "24" fails here.
        bool ok = value.isDouble() && !literal.isEmpty();
        // Keys 0 to 7 are the int fields: six codes, then width and height. An outputWidth of
        // 210.5 stops the import with fieldsSet at 6.
        if (ok && i < 8) {
            const std::optional<int> v = asInteger(literal);
            ok = v.has_value();
            if (ok) {
                if (i < 6)
                    *codes[i] = *v;
                else if (i == 6)
                    profile.outputWidth = *v;
                else
                    profile.outputHeight = *v;
            }
        } else if (ok) {
            const std::optional<Number> v = asNumber(literal);
            ok = v.has_value();
            if (ok) {
                // The frame rate is stored as a real whatever the file's spelling; the two values
                // after it keep theirs.
                if (i == 8)
                    profile.outputFrameRate = Number::real(v->value);
                else if (i == 9)
                    profile.outputAudioSampleRate = *v;
                else
                    profile.outputBytesPerSecond = *v;
            }
        }
        if (!ok) {
            result.status = SettingsImport::Status::Stopped;
            // Set for a wrong kind but not for a missing key, which is how onOpenFormatSettings()
            // tells whether to show a status message.
            result.wrongKindKey = key;
            result.problem = QStringLiteral("\"%1\" is not a number of the right kind").arg(key);
            return result;
        }
        ++result.fieldsSet;
    }
    result.status = SettingsImport::Status::Complete;
    return result;
}

namespace {
bool inTable(const CodeLabel (&table)[3], int code) {
    for (const CodeLabel& entry : table) {
        if (entry.code == code)
            return true;
    }
    return false;
}

// Each row's code and what it shows, in the table's order: "3 (...), 2 (...) and 1 (...)".
template <typename Row, typename Shown>
QString codesText(const Row (&rows)[3], Shown shown) {
    QStringList codes;
    for (const Row& row : rows)
        codes << QStringLiteral("%1 (%2)").arg(row.code).arg(shown(row));
    // Built for exactly three rows: the first two joined by a comma, then the third, as in "3
    // (Vidlet Plus), 2 (Vidlet Nano) and 1 (Vidlet Builder)".
    return QStringLiteral("%1 and %2").arg(codes.mid(0, 2).join(QStringLiteral(", ")), codes[2]);
}
}  // namespace

// Reports the first problem only, in the order model, format, pixel depth.
QString settingsCodesOutsideTables(const ProfileSnapshot& profile) {
    if (!inTable(TVTypes, profile.TVTypeOption))
        return QStringLiteral("names TV type %1; the models are %2")
            .arg(profile.TVTypeOption)
            .arg(codesText(kModels, [](const ModelRow& row) { return QLatin1String(row.label); }));
    if (!inTable(formatTypes, profile.outputFormat))
        return QStringLiteral("names output format %1; the formats are %2")
            .arg(profile.outputFormat)
            .arg(codesText(kFormats, [](const FormatRow& row) {
                // The row's name in capitals gives "AVI"; its label would bring the leading dot of
                // ".AVI" into the sentence.
                return QString::fromLatin1(row.name).toUpper();
            }));
    // Checked for every output format, not just RVF.
    if (profile.videoBitDepth != 8 && profile.videoBitDepth != 16)
        return QStringLiteral("names an RVF pixel depth of %1 bits; it must be 8 or 16")
            .arg(profile.videoBitDepth);
    return QString();
}

QString settingsChoicesOutsideTables(const ProfileSnapshot& profile) {
    if (!inTable(ScalingTypes, profile.videoWindowOption)) {
        QStringList modes;
        for (const CodeLabel& entry : ScalingTypes)
            modes << QStringLiteral("%1 (%2)").arg(entry.code).arg(QLatin1String(entry.label));
        return QStringLiteral("names scaling mode %1; the modes are %2 and %3")
            .arg(profile.videoWindowOption)
            .arg(modes.mid(0, modes.size() - 1).join(QStringLiteral(", ")), modes.last());
    }
    // The import takes any int for the two switches, so 2 or -1 can get this far.
    const auto isSwitch = [](int code) { return code == 0 || code == 1; };
    if (!isSwitch(profile.normalizeAudio))
        return QStringLiteral("names normalisation %1; it is 1 (on) or 0 (off)")
            .arg(profile.normalizeAudio);
    if (!isSwitch(profile.audioEnable))
        return QStringLiteral("names RVF audio %1; it is 1 (on) or 0 (off)")
            .arg(profile.audioEnable);
    return QString();
}
