/*
 * Keeps a running total as an integer count of decimal units (m_digits × 10^m_exponent) beside a
 * plain double total, and value() returns the exact one while it lasts. add() turns each double
 * into its shortest round-trip decimal, brings both totals to the smaller exponent and adds them;
 * any step that could overflow switches to the double total for good.
 */
#include "reportengine/DecimalSum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ll {

namespace {

constexpr __int128 kLimit = static_cast<__int128>(1000000000000000000LL) * 1000000000000000000LL; // 10^36

// `digits` x 10^`exponent` scaled to the lower `to` exponent; false when it would leave the range.
bool rescale(__int128 &digits, int exponent, int to)
{
    for (int e = exponent; e > to; --e) {
        // Checking before each multiply keeps the magnitude within kLimit, since ten times
        // anything up to kLimit/10 stays in range.
        if (digits > kLimit / 10 || digits < -kLimit / 10)
            return false;
        digits *= 10;
    }
    return true;
}

} // namespace

void DecimalSum::add(double value)
{
    m_any = true;
    m_double += value;
    if (!m_exact)
        return;
    if (!std::isfinite(value)) {
        m_exact = false;
        return;
    }
    // The shortest decimal that reads back as this double: what the user typed.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    if (written.ec != std::errc()) {
        m_exact = false;
        return;
    }
    const std::string decimal(text, written.ptr);
    const std::size_t e = decimal.find('e');
    __int128 digits = 0;
    int fraction = 0;
    bool afterPoint = false;
    bool negative = false;
    for (std::size_t i = 0; i < e; ++i) {
        const char c = decimal[i];
        if (c == '-')
            negative = true;
        else if (c == '.')
            afterPoint = true;
        else {
            digits = digits * 10 + (c - '0');
            if (afterPoint)
                ++fraction;
        }
    }
    if (negative)
        digits = -digits;
    // For example, 123.45 prints as 1.2345e+02, giving digits 12345, fraction 4 and exponent 2 − 4
    // = −2.
    const int exponent = std::atoi(decimal.c_str() + e + 1) - fraction;

    if (digits == 0)
        return;
    if (m_digits == 0) {
        m_digits = digits;
        m_exponent = exponent;
        return;
    }
    const int to = std::min(m_exponent, exponent);
    // Both are brought to the finer exponent: 15e-1 plus 25e-2 becomes 150e-2 + 25e-2 = 175e-2.
    if (!rescale(m_digits, m_exponent, to) || !rescale(digits, exponent, to)) {
        m_exact = false;
        return;
    }
    m_exponent = to;
    m_digits += digits;
    if (m_digits > kLimit || m_digits < -kLimit)
        m_exact = false;
}

double DecimalSum::value() const
{
    if (!m_exact)
        return m_double;
    if (m_digits == 0)
        return 0.0;
    __int128 magnitude = m_digits < 0 ? -m_digits : m_digits;
    std::string text;
    while (magnitude > 0) {
        text.insert(text.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    }
    if (m_digits < 0)
        text.insert(text.begin(), '-');
    // A total of 1002 at exponent −1 becomes the text 1002e-1, which from_chars reads as the
    // nearest double, 100.2.
    text += 'e' + std::to_string(m_exponent);
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

} // namespace ll
