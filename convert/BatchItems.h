// What a run of conversions is given besides the profile: each input and where its output goes,
// as the command-line plan and the window's directory step hand them to the runner, and the part
// of each input to convert.
#pragma once

#include <QString>

#include <algorithm>
#include <optional>

namespace batch {

struct PlanItem {
    QString input;    // absolute path
    QString output;   // absolute path; empty when the input is not converted
    QString problem;  // why the input is not converted; empty when it is
    // With overwriting allowed: the index of the earlier item that writes the same output and
    // must have ended before this one starts; -1 for none.
    int after = -1;
};

// A part of each input: from `start` seconds on, `duration` seconds long (to its end when
// `duration` is empty).
struct TimeRange {
    double start = 0.0;
    std::optional<double> duration;

    bool trims() const { return start > 0.0 || duration.has_value(); }
    // The length of the part of an input of `probedSeconds`: from the start to the end of the
    // duration or of the input, whichever comes first. Nothing when the start is not before
    // the input's end.
    std::optional<double> lengthOf(double probedSeconds) const {
        if (!trims())
            return probedSeconds;
        if (!(start < probedSeconds))
            return std::nullopt;
        const double rest = probedSeconds - start;
        return duration ? std::min(*duration, rest) : rest;
    }
};

}  // namespace batch
