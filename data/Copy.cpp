#include "Copy.h"

#include "Database.h"
#include "Dialect.h"
#include "Schema.h"

#include <QStringList>

namespace ll {

namespace {

// The row count and the sums of the money columns of a table, as one row.
QVector<QVariant> totals(Database &db, const QString &table)
{
    QStringList parts{QStringLiteral("COUNT (*) AS Rows_Counted")};
    for (const QString &column : schema::columnsOf(table))
        if (schema::kindOf(column) == Kind::Currency)
            parts << QStringLiteral("SUM (%1) AS %1").arg(column);
    return db.query(QStringLiteral("SELECT %1 FROM %2").arg(parts.join(QStringLiteral(", ")), table)).rows.first();
}

QString describe(const QVector<QVariant> &row)
{
    QStringList out;
    for (const QVariant &v : row)
        out << (v.isNull() ? QStringLiteral("none")
                           : v.typeId() == qMetaTypeId<Money>() ? v.value<Money>().toPlainText() : v.toString());
    return out.join(QStringLiteral(", "));
}

} // namespace

QString copyDatabase(Database &from, Database &to)
{
    try {
        for (const QString &table : schema::tableNames())
            if (to.query(QStringLiteral("SELECT COUNT (*) AS N FROM %1").arg(table)).rows.first().first().toLongLong() != 0)
                return QStringLiteral("%1 already holds rows in %2; a copy goes into an empty database only.")
                    .arg(to.path(), table);
        Transaction transaction(to);
        for (const QString &table : schema::tableNames()) {
            const QStringList columns = schema::columnsOf(table);
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table, columns.join(QStringLiteral(", ")),
                                            QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
            const ResultSet rows = from.query(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table));
            for (const auto &row : rows.rows)
                to.execute(insert, QVariantList(row.cbegin(), row.cend()));
            to.dialect().keysCopied(to, table, schema::keyOf(table));
        }
        for (const QString &table : schema::tableNames()) {
            const auto source = totals(from, table);
            const auto copied = totals(to, table);
            if (describe(source) != describe(copied))
                return QStringLiteral("The copy of %1 does not match its source (rows and amounts: %2 against %3); "
                                      "nothing was copied.")
                    .arg(table, describe(copied), describe(source));
        }
        transaction.commit();
    } catch (const DbError &e) {
        return QStringLiteral("Nothing was copied: %1").arg(e.message());
    }
    return {};
}

} // namespace ll
