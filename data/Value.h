#pragma once

#include "Money.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace ll {

// The kinds of value a column can hold; every column of the schema has one.
enum class Kind { Long, Number, Currency, Date, YesNo, Text };

// Thrown by the data layer. DataType means a value could not be converted to its column's
// kind (the windows report it as " Invalid Data"); Busy means another user held the file
// longer than the busy timeout; Conflict means the row written or deleted is no longer
// there (another user changed or deleted it); ReadOnly, DiskFull, Damaged and FileGone
// (moved or deleted while open) name the file's state. ConnectionLost means the database
// server went away before the change was stored; OutcomeUnknown that it went away while the
// change was being committed and whether it was stored could not be found out.
class DbError : public std::runtime_error {
public:
    enum class Code { DataType, Busy, NoCurrentRow, Conflict, ReadOnly, DiskFull, Damaged, FileGone,
                      ConnectionLost, OutcomeUnknown, Failed };
    DbError(Code code, const QString &message);
    Code code() const { return m_code; }
    bool isDataType() const { return m_code == Code::DataType; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Code m_code;
};

// What a failed save or refresh tells the user, in plain words.
QString failureText(const DbError &error);
// The words for a damaged database file (the file's path in them when given): where to turn.
QString damagedFileText(const QString &path = {});

// Converts a value given by a window (text, number, date, bool) to what the column of
// `kind` stores: qint64 (Long, YesNo as -1/0, Currency in 1/10000 units), double, ISO date
// text, or text. An empty text or null becomes NULL. A number given for a currency column
// is an amount (12.0 is twelve, not twelve ten-thousandths). Throws DbError(DataType), also
// for an amount outside the currency range.
QVariant toStorage(Kind kind, const QVariant &value, const QString &column = {});

// Converts a stored value back to what record sources hand out: qint64 for Long and YesNo
// (-1/0), double for Number, Money for Currency, QDate for Date, QString for Text; NULL
// stays null.
QVariant fromStorage(Kind kind, const QVariant &stored);

// The one reader of dates typed or shown: ISO "yyyy-MM-dd", else three numbers in the
// locale's own order ("01/02/2024" is 1 February where days come first), with any of "/",
// "-", "." and blanks between them; a two-digit year falls in 1930-2029, a four-digit year
// is taken as written. Returns an invalid date when none fits.
QDate parseDate(const QString &text, const QLocale &locale = QLocale());
// The strict reader of date literals in query text ("#m-d-yyyy#" without the signs):
// month, day, four-digit year.
QDate parseQueryDate(const QString &text);
// Its writer: a date as it stands in query text, m-d-yyyy whatever the locale.
QString queryDate(const QDate &date);
// A date in the locale's short order, always with four-digit years, so that what is shown
// reads back as the same day; the format is also what date pickers show.
QString shortDateText(const QDate &date, const QLocale &locale = QLocale());
QString shortDateFormat(const QLocale &locale = QLocale());

// Reads a number typed by a user: plain C form or the locale's form. Sets *ok.
double parseNumber(const QString &text, bool *ok);

} // namespace ll
