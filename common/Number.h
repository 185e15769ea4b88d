// A number that remembers whether it is an integer or a real. The settings file prints the
// derived profile values in their own kind: 187500 stays "187500", 16384.0 stays "16384.0".
#pragma once

#include <QString>

#include <cmath>
#include <cstdint>

struct Number {
    double value = 0.0;
    bool isReal = false;

    static Number integer(std::int64_t v) { return Number{double(v), false}; }
    static Number real(double v) { return Number{v, true}; }

    // "%d": the whole part, any fraction dropped (29.97 gives 29, -2.5 gives -2). A settings
    // file can bring numbers beyond 64 bits: they give the nearest 64-bit number.
    std::int64_t wholePart() const {
        constexpr double kBeyond = 9223372036854775808.0;  // 2^63
        if (std::isnan(value))
            return 0;
        if (value >= kBeyond)
            return INT64_MAX;
        if (value < -kBeyond)
            return INT64_MIN;
        return std::int64_t(std::trunc(value));
    }

    // Integers in decimal without a point; reals in the shortest form that reads back as the
    // same value, always with a point ("24.0", "30720.0", "0.1").
    QString toText() const;

    bool operator==(const Number& o) const { return value == o.value && isReal == o.isReal; }
};

// The shortest text that reads back as the same double, with ".0" added to a whole number.
QString realToText(double v);
