#pragma once

#include "data/Value.h"

#include <QString>
#include <QVariant>

namespace ll {

// The display format of a report field. The layouts name formats by the pattern they were
// designed with; only the patterns below are known, and an unknown one is refused when the
// layout is built rather than printed wrongly.
struct ReportFormat {
    enum class Kind : quint8 {
        Plain,           // dates in the locale's short form, numbers as stored
        Dollars,         // "\"$\"#,##0.00" and "$#,##0.00": $1,234.50
        DollarsUpTo4,    // "$#,##0.00##": two to four decimals, $10.125
        DayMonthYear,    // "d/MM/yy": 5/03/04
        YesNo,           // one text for true, another for false
    };

    Kind kind = Kind::Plain;
    QString yes;
    QString no;

    // Throws std::invalid_argument for a pattern that is not known.
    static ReportFormat parse(const QString &pattern);
    static ReportFormat yesNo(const QString &yesText, const QString &noText);
};

// The text a field prints for `value` (as the data layer hands it out: qint64, double,
// QDate, QString or null). Null prints nothing. Separators and the short date form come
// from the default QLocale.
QString formatReportValue(const QVariant &value, const ReportFormat &format);

} // namespace ll
