// The settings file: one line of JSON with the profile's six option codes and five derived
// values, written in a fixed member order and read back by key.
#pragma once

#include "profile/VideoOutputSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file text for a profile: {"outputFormat": 1, ..., "outputBytesPerSecond": 187500}, on one
// line, without a line break at the end. Integers without a point, reals in their shortest form
// with a point.
QString settingsJsonText(const ProfileSnapshot& profile);
// The file text of a profile ("Export Settings"), also printed as a diagnostic line.
QString dumpJSONSettingsStr(const ProfileSnapshot& profile);

// The eleven keys in file order.
const QStringList& settingsKeys();

struct SettingsImport {
    enum class Status {
        Refused,   // not UTF-8, a byte-order mark, not JSON, or not an object: nothing changed
        Stopped,   // a key missing or of the wrong kind: the fields before it were set
        Complete,  // all eleven fields set
    };
    Status status = Status::Refused;
    QString problem;  // why it was refused or where it stopped; empty when complete
    // The keys whose value was of the wrong JSON kind (the import stopped at the first one).
    QString wrongKindKey;
    int fieldsSet = 0;
};

// The most a settings file may hold: an exported one is a line of about 300 bytes.
constexpr qint64 kSettingsFileLimit = 64 * 1024;

struct SettingsFileRead {
    QByteArray content;
    // Why the file was refused ("not a regular file", "larger than 64 KiB", the system's reason
    // such as "Permission denied"); empty when it was read.
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

// Reads a settings file for an import. Refuses at once, without reading anything, a path that
// is not a regular file (a FIFO would wait for a writer, /dev/zero never ends) or a file larger
// than kSettingsFileLimit; and one that grows past it while it is read.
SettingsFileRead readSettingsFile(const QString& path);

// Why a profile read from a settings file cannot be used: its TV type or output format is
// outside its code table, or its RVF pixel depth is neither 8 nor 16. The text follows the
// file's name in a sentence ("names TV type 7; the models are 3 (Vidlet Plus), ..."); empty when
// the codes are usable. The window and the command-line tool both refuse these; the other codes
// are judged below.
QString settingsCodesOutsideTables(const ProfileSnapshot& profile);

// Why the command-line tool cannot use a profile read from a settings file although the window
// imports it: its scaling mode, normalisation or RVF audio code is outside its table. The window
// shows an unknown scaling as Fill/Stretch and a switch code other than 1 as off; a script is
// better told than given those silently. The text follows the file's name as above ("names
// scaling mode 99; the modes are 3 (Contain/Letterbox), ..."); empty when the codes are usable.
QString settingsChoicesOutsideTables(const ProfileSnapshot& profile);

// Reads a settings file's bytes into the profile, field by field in file order, stopping at the
// first key that is missing or whose value is not a number of the kind the field takes. Does not
// recompute the profile: the window hands what was read to ConverterState, which does.
SettingsImport loadJSONSettings(ProfileSnapshot& profile, const QByteArray& content);
