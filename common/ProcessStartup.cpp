/*
 * Joins an argument list into one command line, quoting each element on its own, and separately
 * maps the exit codes of ended runs to signal numbers.
 */
#include "common/ProcessStartup.h"

namespace {
// The quoting the C runtime undoes: backslashes count only in front of a quote.
QString quoteArgument(const QString& arg) {
    // An empty argument must be quoted too, or it would vanish between two blanks.
    const bool plain = !arg.isEmpty() && !arg.contains(QLatin1Char(' ')) &&
                       !arg.contains(QLatin1Char('\t')) && !arg.contains(QLatin1Char('\n')) &&
                       !arg.contains(QLatin1Char('\v')) && !arg.contains(QLatin1Char('"'));
    if (plain)
        return arg;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // The held-back backslashes are doubled before a quote, plus one to escape it: one becomes
        // 2 * 1 + 1 = 3.
        if (c == QLatin1Char('"'))
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end now stand before the closing quote; undoubled, an odd number would
    // escape it.
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}
}  // namespace

QString windowsCommandLine(const QStringList& args) {
    QStringList quoted;
    quoted.reserve(args.size());
    for (const QString& a : args)
        quoted << quoteArgument(a);
    return quoted.join(QLatin1Char(' '));
}

int signalOfWindowsExit(std::uint32_t code) {
    switch (code) {
        case WindowsEnd::Terminated:
            return 15;
        case WindowsEnd::Killed:
            return 9;
        case WindowsEnd::ControlC:
            return 2;
        default:
            return 0;
    }
}
