/*
 * Copies every saved row of one database into an empty one and checks the copy before it commits.
 * copyDatabase refuses a target that holds rows. It then reads the source inside one ReadMoment
 * and writes the target inside one Transaction, table by table, in key order. Afterwards it reads
 * the target back with savedRows, and difference compares that with what was read. A DbError or a
 * mismatch returns a message, and the Transaction is left uncommitted, so its destructor undoes
 * every insert.
 */
#include "Copy.h"

#include "Database.h"
#include "Dialect.h"
#include "Schema.h"

#include <QStringList>

namespace ll {

namespace {

// Money is shown as plain text rather than through toString, and null as "none", so the message
// names the values a user would see.
QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("none");
    return v.typeId() == qMetaTypeId<Money>() ? v.value<Money>().toPlainText() : v.toString();
}

// The source's rows stay as they were at the first read until this ends.
class ReadMoment final {
public:
    explicit ReadMoment(Database &db) : m_db(db) { m_db.executeNative(m_db.dialect().beginReadSql()); }
    ~ReadMoment()
    {
        try {
            m_db.executeNative(QStringLiteral("COMMIT"));
        } catch (const DbError &) {
            // Nothing was written on the source; a read that cannot end ends with its connection.
        }
    }
    ReadMoment(const ReadMoment &) = delete;
    ReadMoment &operator=(const ReadMoment &) = delete;

private:
    Database &m_db;
};

// The saved rows of a table, by key.
ResultSet savedRows(Database &db, const QString &table)
{
    const QStringList columns = schema::columnsOf(table);
    // With no placeholder condition there is no WHERE clause. Ordering by key makes the source and
    // the copy line up row for row in difference.
    const QString drafts = schema::placeholderCondition(table);
    return db.query(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                        .arg(columns.join(QStringLiteral(", ")), table,
                             drafts.isEmpty() ? QString() : QStringLiteral(" WHERE NOT (%1)").arg(drafts),
                             schema::keyOf(table)));
}

// Where the copy of a table differs from its source, empty when it does not.
QString difference(const QString &table, const ResultSet &source, const ResultSet &copied)
{
    // Counts are compared first, so the loop below never indexes past the copied rows.
    if (copied.rows.size() != source.rows.size())
        return QStringLiteral("The copy of %1 holds %2 rows, its source %3").arg(table).arg(copied.rows.size()).arg(source.rows.size());
    const int key = source.columnIndex(schema::keyOf(table));
    for (int r = 0; r < source.rows.size(); ++r) {
        for (int c = 0; c < source.columns.size(); ++c) {
            const QVariant &want = source.rows.at(r).at(c);
            const QVariant &got = copied.rows.at(r).at(c);
            // Two nulls match. A null against a value differs, so null against 0 is reported, as
            // are two unequal values.
            if (want.isNull() == got.isNull() && (want.isNull() || want == got))
                continue;
            return QStringLiteral("The copy of %1 differs from its source in the row with %2 = %3, column %4: %5 "
                                  "against %6")
                .arg(table, schema::keyOf(table), shown(source.rows.at(r).at(key)), source.columns.at(c).name,
                     shown(got), shown(want));
        }
    }
    return {};
}

} // namespace

QString copyDatabase(Database &from, Database &to, qint64 *draftsLeftOut)
{
    qint64 drafts = 0;
    try {
        // Every table is checked before anything is inserted, so a target that already holds rows
        // is refused with nothing written.
        for (const QString &table : schema::tableNames())
            if (to.query(QStringLiteral("SELECT COUNT (*) AS N FROM %1").arg(table)).rows.first().first().toLongLong() != 0)
                return QStringLiteral("%1 already holds rows in %2; a copy goes into an empty database only.")
                    .arg(to.path(), table);
        // The moment is declared before the transaction, so it is destroyed after it. The source
        // stays at one read moment until the target has committed or rolled back.
        const ReadMoment moment(from);
        Transaction transaction(to);
        QHash<QString, ResultSet> copied;
        for (const QString &table : schema::tableNames()) {
            const QStringList columns = schema::columnsOf(table);
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table, columns.join(QStringLiteral(", ")),
                                            QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
            const ResultSet rows = savedRows(from, table);
            for (const auto &row : rows.rows)
                to.execute(insert, QVariantList(row.cbegin(), row.cend()));
            // The dialect is called after each table's rows went in with their keys as given,
            // before the next table starts.
            to.dialect().keysCopied(to, table, schema::keyOf(table));
            const QString draftRows = schema::placeholderCondition(table);
            if (!draftRows.isEmpty())
                drafts += from.query(QStringLiteral("SELECT COUNT (*) AS N FROM %1 WHERE %2").arg(table, draftRows))
                              .rows.first().first().toLongLong();
            copied.insert(table, rows);
        }
        // Read back: what the target stored, not what was sent, is compared.
        for (const QString &table : schema::tableNames()) {
            // The comparison runs only after every table is in, against the rows kept from the
            // single source read.
            const QString differs = difference(table, copied.value(table), savedRows(to, table));
            if (!differs.isEmpty())
                return differs + QStringLiteral("; nothing was copied.");
        }
        transaction.commit();
    } catch (const DbError &e) {
        return QStringLiteral("Nothing was copied: %1").arg(e.message());
    }
    // The count is written only on success; after a failure the caller's value is left as it was.
    if (draftsLeftOut)
        *draftsLeftOut = drafts;
    return {};
}

} // namespace ll
