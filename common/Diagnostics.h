// Diagnostic lines on standard output. The program has no log file and no levels; tests
// may install a sink to read the lines instead.
#pragma once

#include <QString>

#include <functional>

// Prints one line (a line feed is added) to standard output and flushes it. Safe to call from
// any thread; lines never interleave.
void diag(const QString& line);

// Writes the text as it is, without adding a line end.
void diagRaw(const QString& text);

// Replaces the destination of diagnostic output; an empty function restores standard output.
// Returns the previous sink.
using DiagnosticSink = std::function<void(const QString& text)>;
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);
