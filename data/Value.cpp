#include "Value.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace ll {

DbError::DbError(Code code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code)
{
}

namespace currency {

qint64 fromDouble(double value)
{
    return qint64(std::llround(value * double(kScale)));
}

bool parse(const QString &text, qint64 *units)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    if (t.startsWith(QLatin1Char('-'))) {
        negative = !negative;
        t = t.mid(1).trimmed();
    }
    const QLocale locale;
    for (const QString &sign : {locale.currencySymbol(), QStringLiteral("$")}) {
        if (!sign.isEmpty() && t.startsWith(sign))
            t = t.mid(sign.size()).trimmed();
        if (!sign.isEmpty() && t.endsWith(sign))
            t.chop(sign.size());
    }
    t = t.trimmed();
    if (t.startsWith(QLatin1Char('-'))) {
        negative = !negative;
        t = t.mid(1).trimmed();
    }
    bool ok = false;
    const double value = parseNumber(t, &ok);
    if (!ok || !std::isfinite(value))
        return false;
    const qint64 result = fromDouble(value);
    *units = negative ? -result : result;
    return true;
}

} // namespace currency

double parseNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    bool good = false;
    double value = 0;
    // Plain form first: "12.5", "1e3". Then the locale's form and a grouped C form.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (plain.match(t).hasMatch()) {
        value = t.toDouble(&good);
    } else if (!t.isEmpty()) {
        value = QLocale().toDouble(t, &good);
        if (!good)
            value = QLocale::c().toDouble(t, &good);
    }
    if (ok)
        *ok = good && std::isfinite(value);
    return good ? value : 0.0;
}

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    // Month-day-year, with "-" or "/" and optional blanks around the separators.
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})\\s*[-/]\\s*(\\d{1,2})\\s*[-/]\\s*(\\d{2,4})$"));
    const auto m = mdy.match(t);
    if (m.hasMatch()) {
        int year = m.captured(3).toInt();
        if (m.captured(3).size() <= 2)
            year += year < 30 ? 2000 : 1900;
        d = QDate(year, m.captured(1).toInt(), m.captured(2).toInt());
        if (d.isValid())
            return d;
    }
    const QLocale locale;
    d = locale.toDate(t, QLocale::ShortFormat);
    if (d.isValid()) {
        if (d.year() < 1930) // two-digit years of the short form mean this century
            d = d.addYears(100);
        return d;
    }
    d = locale.toDate(t, QLocale::LongFormat);
    if (d.isValid())
        return d;
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    return dt.isValid() ? dt.date() : QDate();
}

namespace {

[[noreturn]] void refuse(const QString &column, const QVariant &value)
{
    throw DbError(DbError::Code::DataType,
                  QStringLiteral("The value '%1' cannot be stored in the column %2.")
                      .arg(value.toString(), column));
}

bool isTextual(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray
        || v.typeId() == QMetaType::QChar;
}

double toDouble(const QVariant &value, const QString &column)
{
    if (isTextual(value)) {
        bool ok = false;
        const double d = parseNumber(value.toString(), &ok);
        if (!ok) {
            qint64 units = 0;
            if (currency::parse(value.toString(), &units))
                return currency::toDouble(units);
            refuse(column, value);
        }
        return d;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1.0 : 0.0;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        refuse(column, value);
    return d;
}

} // namespace

QVariant toStorage(Kind kind, const QVariant &value, const QString &column)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (isTextual(value) && value.toString().isEmpty())
        return kind == Kind::Text ? QVariant(QString()) : QVariant();
    switch (kind) {
    case Kind::Text:
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        return value.toString();
    case Kind::Long: {
        const double d = toDouble(value, column);
        if (std::fabs(d) > 2147483647.0)
            refuse(column, value);
        return qint64(std::llrint(d)); // the engine rounds to even, as Jet does
    }
    case Kind::Number:
        return toDouble(value, column);
    case Kind::Currency: {
        if (isTextual(value)) {
            qint64 units = 0;
            if (!currency::parse(value.toString(), &units))
                refuse(column, value);
            return units;
        }
        return currency::fromDouble(toDouble(value, column));
    }
    case Kind::YesNo: {
        if (isTextual(value)) {
            const QString t = value.toString().trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                || t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
                return qint64(-1);
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                || t.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
                return qint64(0);
        }
        return qint64(toDouble(value, column) != 0.0 ? -1 : 0);
    }
    case Kind::Date: {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else if (isTextual(value))
            d = parseDate(value.toString());
        if (!d.isValid())
            refuse(column, value);
        return d.toString(Qt::ISODate);
    }
    }
    return value;
}

QVariant fromStorage(Kind kind, const QVariant &stored)
{
    if (stored.isNull() || !stored.isValid())
        return {};
    switch (kind) {
    case Kind::Text:
        return stored.toString();
    case Kind::Long:
    case Kind::YesNo:
        return stored.toLongLong();
    case Kind::Number:
        return stored.toDouble();
    case Kind::Currency:
        if (stored.typeId() == QMetaType::Double) // an average or a literal written as a number
            return stored.toDouble() / double(currency::kScale);
        return currency::toDouble(stored.toLongLong());
    case Kind::Date: {
        const QDate d = QDate::fromString(stored.toString().left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return stored;
}

} // namespace ll
