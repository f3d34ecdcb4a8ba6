#include "parse/FloatText.h"

#include <charconv>
#include <cmath>

namespace {

// The plain form while it stays short ("0.0001", "16777216"), else the shortest of all forms.
template <typename T>
QByteArray Shortest(T value)
{
    if (!std::isfinite(value))
        return {};
    constexpr int kPlainUpTo = 20;
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec == std::errc() && result.ptr - buffer <= kPlainUpTo)
        return QByteArray(buffer, result.ptr - buffer);
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

} // namespace

QByteArray ShortestFloatText(double value)
{
    return Shortest(value);
}

QByteArray ShortestFloatText(float value)
{
    return Shortest(value);
}
