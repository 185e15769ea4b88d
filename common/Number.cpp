/*
 * Turns numbers into text that keeps reals apart from integers.
 */
#include "common/Number.h"

#include <QLocale>

QString realToText(double v) {
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // 5.0 comes out as "5" and gains ".0"; 1e+30 has an exponent and stays as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString Number::toText() const {
    if (isReal)
        return realToText(value);
    return QString::number(wholePart());
}
