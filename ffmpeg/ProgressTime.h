// Reading FFmpeg's time texts ("00:01:02.50", "95.5", "N/A") into seconds, and the "time=" field
// of its progress reports.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace FfmpegTime {

// How "N/A" counts: as 0.0 in progress lines, as unreadable in the decode fallback.
enum class NotAvailable { Zero, Unreadable };

// Seconds of a time text of one to three colon-separated fields (seconds; minutes:seconds;
// hours:minutes:seconds), each a decimal number with an optional sign and fraction. A leading
// minus applies to the whole time ("-00:00:01.50" is -1.5). Any other number of fields gives 0.
// Nothing when a field cannot be read.
std::optional<double> parseTime(QStringView text, NotAvailable na = NotAvailable::Zero);

// The text after the first "time=" of a line, up to the first blank; nothing without "time=".
std::optional<QStringView> timeField(QStringView line);

// The frame count of a progress report ("frame=  116 fps=..."): the frames FFmpeg has written
// so far. Nothing for any other line.
std::optional<qint64> framesOfLine(QStringView line);

// The progress time of one line of FFmpeg's output: nothing when the line has no "time=" field
// or its value cannot be read; "N/A" gives 0.0.
std::optional<double> progressTimeOfLine(QStringView line);

}  // namespace FfmpegTime
