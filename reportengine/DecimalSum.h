#pragma once

namespace ll {

// Adds numbers as the decimals they print as, so that a total of tenths comes out a whole
// number of tenths: 0.1 added 1,002 times is 100.2, where adding the doubles gives
// 100.19999999999858. Numbers too far apart in size to add exactly are added as doubles.
class DecimalSum final {
public:
    void add(double value);
    bool isEmpty() const { return !m_any; }
    // The sum, as the double nearest to the exact decimal total.
    double value() const;

private:
    __int128 m_digits = 0; // the total is m_digits x 10^m_exponent
    int m_exponent = 0;
    double m_double = 0;   // the same total added as doubles, used once it cannot be exact
    bool m_exact = true;
    bool m_any = false;
};

} // namespace ll
