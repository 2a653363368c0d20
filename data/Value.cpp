#include "Value.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace ll {

// The message is kept as UTF-8 in runtime_error's what(); message() decodes it back with fromUtf8.
DbError::DbError(Code code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code)
{
}

QString failureText(const DbError &error)
{
    // Every code but Failed returns fixed text; Failed breaks out of the switch to the generic
    // text that carries the error's own message.
    switch (error.code()) {
    case DbError::Code::Busy:
        return QStringLiteral("The database is in use by another user. Nothing was saved; please try again in a moment.");
    case DbError::Code::Conflict:
        return QStringLiteral("The record has been changed or deleted by another user.");
    case DbError::Code::ReadOnly:
        return QStringLiteral("The database file is read-only: changes cannot be saved.");
    case DbError::Code::DiskFull:
        return QStringLiteral("The disk that holds the database is full. Nothing was saved.");
    case DbError::Code::Damaged:
        // The path-less form, because a DbError carries no file path.
        return damagedFileText();
    case DbError::Code::FileGone:
        return QStringLiteral("The database file has been moved or deleted while it was open. Nothing was saved.");
    case DbError::Code::ConnectionLost:
        return QStringLiteral("The connection to the database server was lost. Nothing was saved; check the network "
                              "and open the window again.");
    case DbError::Code::OutcomeUnknown:
        return QStringLiteral("The connection to the database server was lost while the changes were being saved, "
                              "and whether the server stored them could not be found out. Check the network, open "
                              "the window again and look for them before you enter them again.");
    case DbError::Code::DataType:
        return QStringLiteral("Incorrect data type entered in a field, please correct.");
    case DbError::Code::NoCurrentRow:
        return QStringLiteral("No Data exists for this option, please enter data for this selection. "
                              "Click on the New button to do this.");
    case DbError::Code::Failed:
        break;
    }
    return QStringLiteral("The database could not complete the operation: %1").arg(error.message());
}

// With an empty path %1 gets nothing; otherwise the path plus one blank, so the sentence reads
// "file is damaged" or "file /a/b is damaged" with single spaces either way.
QString damagedFileText(const QString &path)
{
    // Compact and Repair refuses a damaged file; these two are what can help.
    return QStringLiteral("The database file %1is damaged. Choose File > Database Tools > Salvage Damaged Database... "
                          "to rescue every row that can still be read, or Restore from Backup... to go back to a "
                          "backup copy.")
        .arg(path.isEmpty() ? QString() : path + QLatin1Char(' '));
}

double parseNumber(const QString &text, bool *ok)
{
    // Surrounding blanks are ignored. Text that is empty after trimming matches no branch, so good
    // stays false and 0 is returned.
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
    // *ok is true only for a finite result. The value itself is still returned whenever a
    // conversion succeeded.
    if (ok)
        *ok = good && std::isfinite(value);
    return good ? value : 0.0;
}

namespace {

// The order of day, month and year in the locale's short date form, as 'd', 'M', 'y'.
QString fieldOrder(const QLocale &locale)
{
    // Walks the short format once. 'y' stays, 'd' or 'D' becomes 'd', 'M' stays, and everything
    // else, lower-case 'm' included, is dropped. Only the first occurrence of each field counts,
    // so "dd.MM.yy" gives "dMy".
    QString order;
    for (QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        const QChar field = c == QLatin1Char('y') ? c : c.toLower() == QLatin1Char('d') ? QLatin1Char('d')
                          : c == QLatin1Char('M') ? c : QChar();
        if (!field.isNull() && !order.contains(field))
            order += field;
    }
    // A format that does not name all three fields falls back to month, day, year.
    return order.size() == 3 ? order : QStringLiteral("Mdy");
}

QDate numericDate(const QString &text, const QString &order)
{
    // Three groups of one to four digits, separated by '-', '/' or '.' with optional blanks, and
    // an optional trailing dot as in "31.12.2024.".
    static const QRegularExpression three(
        QStringLiteral("^(\\d{1,4})\\s*[-/.]\\s*(\\d{1,4})\\s*[-/.]\\s*(\\d{1,4})\\.?$"));
    const auto m = three.match(text);
    if (!m.hasMatch())
        return {};
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString field = m.captured(i + 1);
        const int value = field.toInt();
        // Each captured group goes to the field that `order` names at its position. Days and
        // months longer than two digits are refused.
        switch (order.at(i).unicode()) {
        case 'd':
            if (field.size() > 2)
                return {};
            day = value;
            break;
        case 'M':
            if (field.size() > 2)
                return {};
            month = value;
            break;
        default:
            // Two-digit years pivot at 30: "29" becomes 2029 and "30" becomes 1930. Three-digit
            // years are refused.
            if (field.size() == 2 || field.size() == 1)
                year = value < 30 ? 2000 + value : 1900 + value;
            else if (field.size() == 4)
                year = value;
            else
                return {};
        }
    }
    // QDate checks the combination. "31/02/2024" or a month of 13 gives an invalid date, which
    // lets parseDate try its fallback order.
    return QDate(year, month, day);
}

} // namespace

QDate parseDate(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Only the start is anchored, and left(10) keeps the date part, so "2024-03-05T10:00" reads as
    // 5 March 2024. A bad ISO prefix such as "2024-13-01" returns invalid without trying any other
    // form.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    if (iso.match(t).hasMatch())
        return QDate::fromString(t.left(10), Qt::ISODate);
    // The locale's order wins; month first, the order of query literals, only when the
    // locale's order gives no date ("12/31/2099" where days come first).
    QDate d = numericDate(t, fieldOrder(locale));
    if (!d.isValid())
        d = numericDate(t, QStringLiteral("Mdy"));
    if (d.isValid())
        return d;
    // Forms with month names ("1 February 2024").
    return locale.toDate(t, QLocale::LongFormat);
}

QDate parseQueryDate(const QString &text)
{
    // Unlike parseDate, there is no ISO form, no locale order and no month names.
    return numericDate(text.trimmed(), QStringLiteral("Mdy"));
}

QString queryDate(const QDate &date)
{
    // No zero padding: 5 March 2024 becomes "3-5-2024", which parseQueryDate reads back because
    // its groups take one to four digits.
    return QStringLiteral("%1-%2-%3").arg(date.month()).arg(date.day()).arg(date.year());
}

QString shortDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The lookarounds replace only a lone "yy", so "M/d/yy" becomes "M/d/yyyy" and an existing
    // "yyyy" is left alone.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    return format.replace(shortYear, QStringLiteral("yyyy"));
}

QString shortDateText(const QDate &date, const QLocale &locale)
{
    // An invalid date is shown as empty text.
    return date.isValid() ? locale.toString(date, shortDateFormat(locale)) : QString();
}

namespace {

// Marked noreturn, so callers need no return after a refusal.
[[noreturn]] void refuse(const QString &column, const QVariant &value)
{
    throw DbError(DbError::Code::DataType,
                  QStringLiteral("The value '%1' cannot be stored in the column %2.")
                      .arg(value.toString(), column));
}

bool isTextual(const QVariant &v)
{
    // These three types go through the text readers rather than QVariant's own conversion.
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray
        || v.typeId() == QMetaType::QChar;
}

double toDouble(const QVariant &value, const QString &column)
{
    // Text is tried as a number, then as a currency amount. Only when both fail is the value
    // refused.
    if (isTextual(value)) {
        bool ok = false;
        const double d = parseNumber(value.toString(), &ok);
        if (!ok) {
            if (const auto amount = Money::parse(value.toString()))
                return amount->toDouble();
            refuse(column, value);
        }
        return d;
    }
    // true becomes -1, the same value that YesNo columns store.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1.0 : 0.0;
    if (value.typeId() == qMetaTypeId<Money>())
        return value.value<Money>().toDouble();
    bool ok = false;
    const double d = value.toDouble(&ok);
    // Refuses values QVariant cannot convert, and non-finite ones such as NaN.
    if (!ok || !std::isfinite(d))
        refuse(column, value);
    return d;
}

} // namespace

QVariant toStorage(Kind kind, const QVariant &value, const QString &column)
{
    // Null or invalid input becomes NULL for every kind.
    if (value.isNull() || !value.isValid())
        return {};
    // Empty text stays empty text in a Text column and becomes NULL in any other kind. Text
    // holding only blanks is not empty here.
    if (isTextual(value) && value.toString().isEmpty())
        return kind == Kind::Text ? QVariant(QString()) : QVariant();
    switch (kind) {
    case Kind::Text:
        // A QDate stored in a text column is written as ISO text; every other value uses toString.
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        return value.toString();
    case Kind::Long: {
        const double d = toDouble(value, column);
        // The range is checked before rounding, so 3e9 is refused. llrint in the default rounding
        // mode sends halves to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
        if (std::fabs(d) > 2147483647.0)
            refuse(column, value);
        return qint64(std::llrint(d)); // the engine rounds to even, as Jet does
    }
    case Kind::Number:
        return toDouble(value, column);
    case Kind::Currency: {
        std::optional<Money> amount;
        // A Money value is used as it is, text goes through Money::parse, and anything else is
        // read as a number and then made an amount. An empty optional, from text that is no amount
        // or a value out of range, is refused.
        if (value.typeId() == qMetaTypeId<Money>())
            amount = value.value<Money>();
        else if (isTextual(value))
            amount = Money::parse(value.toString());
        else
            amount = Money::fromDouble(toDouble(value, column));
        if (!amount)
            refuse(column, value);
        return amount->units();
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
        // A date-time keeps only its date. Text is read with the default locale, and numbers or
        // other types leave d invalid, so they are refused.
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
    // Reached only for a Kind value outside the enum.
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
    // Both kinds hand out qint64, so YesNo values stay -1 and 0.
    case Kind::YesNo:
        return stored.toLongLong();
    case Kind::Number:
        return stored.toDouble();
    case Kind::Currency:
        if (stored.typeId() == qMetaTypeId<Money>())
            return stored;
        // llround rounds the average to the nearest whole unit, with halves away from zero.
        if (stored.typeId() == QMetaType::Double) // an average of units
            return QVariant::fromValue(Money::fromUnits(qint64(std::llround(stored.toDouble()))));
        return QVariant::fromValue(Money::fromUnits(stored.toLongLong()));
    case Kind::Date: {
        if (stored.typeId() == QMetaType::QDate)
            return stored;
        // Only the first ten characters are parsed, so "2024-03-05 00:00:00" still reads.
        // Unreadable text becomes NULL rather than an invalid QDate.
        const QDate d = QDate::fromString(stored.toString().left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return stored;
}

} // namespace ll
