#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace ll {

// The kinds of value a column can hold; every column of the schema has one.
enum class Kind { Long, Number, Currency, Date, YesNo, Text };

// Thrown by the data layer. DataType means a value could not be converted to its column's
// kind (the windows report it as " Invalid Data"); Busy means another user held the file
// longer than the busy timeout.
class DbError : public std::runtime_error {
public:
    enum class Code { DataType, Busy, NoCurrentRow, Failed };
    DbError(Code code, const QString &message);
    Code code() const { return m_code; }
    bool isDataType() const { return m_code == Code::DataType; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Code m_code;
};

// Currency is exact: a 64-bit integer of 1/10000 units, so sums never drift.
namespace currency {
constexpr qint64 kScale = 10000;
qint64 fromDouble(double value); // rounds half away from zero at the fourth decimal
inline double toDouble(qint64 units) { return double(units) / double(kScale); }
// Reads "12.5", "1,234.50", "$1,234.50", "-$3.00" or the locale's currency text.
bool parse(const QString &text, qint64 *units);
} // namespace currency

// Converts a value given by a window (text, number, date, bool) to what the column of
// `kind` stores: qint64 (Long, YesNo as -1/0, Currency in 1/10000 units), double, ISO date
// text, or text. An empty text or null becomes NULL. Throws DbError(DataType).
QVariant toStorage(Kind kind, const QVariant &value, const QString &column = {});

// Converts a stored value back to what record sources hand out: qint64 for Long and YesNo
// (-1/0), double for Number and Currency, QDate for Date, QString for Text; NULL stays null.
QVariant fromStorage(Kind kind, const QVariant &stored);

// Parses a date given as text: ISO "yyyy-MM-dd", month first "m-d-yyyy", "m/d/yyyy", "m / d / yyyy"
// and the locale's short form. Returns an invalid date when none fits.
QDate parseDate(const QString &text);

// Reads a number typed by a user: plain C form or the locale's form. Sets *ok.
double parseNumber(const QString &text, bool *ok);

} // namespace ll
