/*
 * Copies what can still be read of a damaged database into a new file with the same password, and
 * can swap that file in for the damaged one. rescue() checks that the damaged file opens and
 * creates the target, then copies every schema table in one transaction through rescueTable(),
 * which reads rows in key order and seeks past stretches it cannot read. It then carries over the
 * automatic-number sequences and commits. After the commit it removes placeholder rows, counts the
 * rows that arrived and runs the integrity check. A cancelled or failed rescue deletes the target
 * file. use() puts the rescued file in place and keeps the damaged one under a free name beside
 * it.
 */
#include "Salvage.h"

#include "Database.h"
#include "Dialect.h"
#include "Maintenance.h"
#include "Progress.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <limits>

namespace ll::salvage {

namespace {

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    // A statement that fails to prepare leaves stmt null, which prepared() and the loops below
    // test; finalizing a null statement does nothing.
    Statement(sqlite3 *db, const QString &sql) { sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

// Keys span the whole signed 64-bit range, so reading starts at the lowest key and every step up
// is checked against the highest.
constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
constexpr qint64 kHighest = std::numeric_limits<qint64>::max();

// Reads one table of the damaged file by its keys, stepping over what cannot be read.
class TableReader final {
public:
    // The read statement walks rows upward from a start key, while the seek statement returns only
    // the next key and is used to find where reading can go on.
    TableReader(sqlite3 *from, const QString &table, const QStringList &columns)
        : m_read(from, QStringLiteral("SELECT rowid, %1 FROM \"%2\" WHERE rowid >= ? ORDER BY rowid")
                           .arg(columns.join(QStringLiteral(", ")), table)),
          m_seek(from, QStringLiteral("SELECT rowid FROM \"%1\" WHERE rowid >= ? ORDER BY rowid LIMIT 1").arg(table))
    {
    }
    bool prepared() const { return m_read.stmt && m_seek.stmt; }

    enum class Seek { Found, End, Failed };
    // The first key at or above `start` that a seek down the table's tree reaches.
    Seek seek(qint64 start, qint64 *key)
    {
        sqlite3_reset(m_seek.stmt);
        sqlite3_bind_int64(m_seek.stmt, 1, start);
        const int rc = sqlite3_step(m_seek.stmt);
        if (rc == SQLITE_ROW) {
            *key = sqlite3_column_int64(m_seek.stmt, 0);
            return Seek::Found;
        }
        // End means there is no key at or above start; any result other than a row or the end
        // counts as Failed.
        return rc == SQLITE_DONE ? Seek::End : Seek::Failed;
    }

    // Where reading can go on after a failure at `start`: the smallest start above it whose
    // seek works, found by steps that double and then halve. A page that cannot be read
    // holds a run of keys; the steps overshoot it (perhaps past the last key, when the run
    // begins at the lowest one), the halving comes back to its end.
    // False when no key above `start` can be reached.
    bool nextReadable(qint64 start, qint64 *resume)
    {
        // A failure at 100 probes 101, 103 and then 107; if 107 seeks, 105 is tried and fails,
        // then 106 works, so reading resumes at 106. failed always holds a start whose seek fails,
        // and works one whose seek does not.
        qint64 failed = start, step = 1, key = 0;
        for (;;) {
            // A probe that would pass the highest key ends the search.
            if (failed > kHighest - step)
                return false;
            const qint64 probe = failed + step;
            if (seek(probe, &key) != Seek::Failed) {
                qint64 works = probe;
                while (works - failed > 1) {
                    const qint64 middle = failed + (works - failed) / 2;
                    (seek(middle, &key) == Seek::Failed ? failed : works) = middle;
                }
                // A start whose seek reaches only the end means nothing readable lies above.
                if (seek(works, &key) != Seek::Found)
                    return false;
                *resume = works;
                return true;
            }
            failed = probe;
            // The step doubles until doubling would overflow, then stays at the highest value,
            // which the check above turns into an end.
            step = step > kHighest / 2 ? kHighest : step * 2;
        }
    }

    sqlite3_stmt *rows(qint64 from)
    {
        // Each call restarts the read statement from the given key.
        sqlite3_reset(m_read.stmt);
        sqlite3_bind_int64(m_read.stmt, 1, from);
        return m_read.stmt;
    }

private:
    Statement m_read;
    Statement m_seek;
};

// The columns of `table` the damaged file has and the schema knows.
QStringList readableColumns(sqlite3 *from, const QString &table)
{
    const QStringList known = schema::columnsOf(table);
    QSet<QString> present;
    Statement info(from, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    // Column 1 of table_info is the column name; names are compared in lower case, and the list
    // returned keeps the schema's spelling and order.
    while (info.stmt && sqlite3_step(info.stmt) == SQLITE_ROW)
        present.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.stmt, 1))).toLower());
    QStringList columns;
    for (const QString &column : known)
        if (present.contains(column.toLower()))
            columns << column;
    return columns;
}

// Copies what can be read of one table into `to`; throws DbError when the new file cannot
// take a row (a full disk), stops early when cancelled.
Table rescueTable(sqlite3 *from, Database &to, const QString &table, Progress *progress)
{
    // The table starts marked whole; when no column is shared or a statement will not prepare, it
    // is marked not whole with no rows copied.
    Table result{table, 0, true};
    const QStringList columns = readableColumns(from, table);
    TableReader reader(from, table, columns);
    if (columns.isEmpty() || !reader.prepared()) {
        result.whole = false;
        return result;
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    Statement insert(to.handle(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    if (!insert.stmt)
        throw DbError(DbError::Code::Failed, QString::fromUtf8(sqlite3_errmsg(to.handle())));

    qint64 from_ = kLowest;
    for (;;) {
        sqlite3_stmt *rows = reader.rows(from_);
        bool readAny = false;
        qint64 last = 0;
        int rc;
        while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
            // Cancellation is checked when the count of copied rows is a multiple of 1000, and a
            // cancelled table is returned as far as it got.
            if (progress && result.rows % 1000 == 0 && progress->cancelled())
                return result;
            readAny = true;
            last = sqlite3_column_int64(rows, 0);
            sqlite3_reset(insert.stmt);
            for (int c = 0; c < columns.size(); ++c)
                sqlite3_bind_value(insert.stmt, c + 1, sqlite3_column_value(rows, c + 1));
            const int written = sqlite3_step(insert.stmt);
            // A row the new file refuses by a constraint is skipped and not counted; any other
            // error stops the rescue, and a full disk becomes DiskFull. Masking with 0xff turns an
            // extended code into its primary one.
            if (written == SQLITE_DONE)
                ++result.rows;
            else if ((written & 0xff) != SQLITE_CONSTRAINT)
                throw DbError((written & 0xff) == SQLITE_FULL ? DbError::Code::DiskFull : DbError::Code::Failed,
                              QString::fromUtf8(sqlite3_errmsg(to.handle())));
        }
        if (rc == SQLITE_DONE)
            return result;
        result.whole = false;
        // Reading failed just after the last row copied or, when none was copied, at the start key
        // itself.
        const qint64 failedAt = readAny ? last + 1 : from_;
        // When the last row read had the highest key, nothing lies above it.
        if (readAny && last == kHighest)
            return result;
        qint64 key = 0;
        // Seeking at the failed point tells three cases apart: nothing is left, a row is reached
        // but cannot be read, or the tree cannot be walked there.
        const TableReader::Seek seek = reader.seek(failedAt, &key);
        if (seek == TableReader::Seek::End)
            return result;
        if (seek == TableReader::Seek::Found) {
            // The tree leads to the row, yet the row cannot be read (a page of a long value):
            // that row alone is lost.
            if (key == kHighest)
                return result;
            from_ = key + 1;
        } else if (!reader.nextReadable(failedAt, &from_)) {
            return result;
        }
    }
}

// "<name>-<word>.mdb" beside `file`, numbered when taken.
QString freeNameBeside(const QString &file, const QString &word)
{
    const QFileInfo info(file);
    // For Data.mdb and the word salvaged this gives Data-salvaged.mdb, then Data-salvaged-2.mdb,
    // -3 and so on while each exists; completeBaseName drops only the last suffix.
    QString name = info.absoluteDir().filePath(QStringLiteral("%1-%2.mdb").arg(info.completeBaseName(), word));
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = info.absoluteDir().filePath(QStringLiteral("%1-%2-%3.mdb").arg(info.completeBaseName(), word).arg(n));
    return name;
}

// The automatic numbers go on from where the damaged file had them, so that no key of a
// row lost to the damage is handed out again.
void keepKeySequences(sqlite3 *from, Database &to)
{
    Statement sequences(from, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
    while (sequences.stmt && sqlite3_step(sequences.stmt) == SQLITE_ROW) {
        const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(sequences.stmt, 0)));
        const qint64 last = sqlite3_column_int64(sequences.stmt, 1);
        // Sequences of tables the schema does not know are left behind.
        if (!schema::tableNames().contains(table))
            continue;
        // An existing sequence is raised only when it is lower, and the insert adds one only when
        // the table has none. A damaged file at 500 and a new file at 480 give 500, so the next
        // key handed out is 501.
        to.executeNative(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?"), {last, table, last});
        to.executeNative(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? "
                                        "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
                         {table, last, table});
    }
}

} // namespace

QString besideName(const QString &damaged)
{
    // The default name for a rescue: Data.mdb gives Data-salvaged.mdb, numbered when that name is
    // taken.
    return freeNameBeside(damaged, QStringLiteral("salvaged"));
}

Result rescue(const QString &damaged, const QString &target, const QString &password, Progress *progress)
{
    Result result;
    // An empty password is refused before any file is opened.
    if (password.isEmpty()) {
        result.error = Database::noPasswordText();
        return result;
    }
    if (!QFileInfo(damaged).isFile()) {
        result.error = QStringLiteral("The file %1 is not there.").arg(damaged);
        return result;
    }
    QString message;
    sqlite3 *from = Database::openBare(damaged, password, false, &message);
    if (!from) {
        result.error = message;
        return result;
    }
    // Closes the damaged file on every return below, including one caused by an exception.
    struct Closer {
        sqlite3 *db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{from};
    // A first read of the schema table shows that the file opens with this password and that its
    // first pages can be read.
    if (sqlite3_exec(from, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        result.error = QStringLiteral("Nothing can be read from %1: its first pages are damaged, or the database "
                                      "password does not open it.")
                           .arg(damaged);
        return result;
    }
    OpenOptions unmarked;
    unmarked.marked = false;
    auto to = Database::create(target, password, &message, unmarked);
    if (!to) {
        result.error = message;
        return result;
    }
    // The new database is dropped before its file is removed; a cancel reports no error, and
    // anything else reports its message.
    const auto abandon = [&](const QString &error) {
        to.reset();
        QFile::remove(target);
        result.cancelled = progress && progress->cancelled();
        result.error = result.cancelled ? QString() : error;
        return result;
    };
    const QStringList tables = schema::tableNames();
    try {
        // All tables are copied in one transaction, which is committed only after the sequences
        // are carried over.
        Transaction transaction(*to);
        for (int t = 0; t < tables.size(); ++t) {
            if (progress) {
                progress->setStep(QStringLiteral("Reading the table %1...").arg(tables.at(t)));
                // The fraction counts the tables begun, so starting the 4th of 12 tables gives
                // 0.25.
                progress->setFraction(double(t) / double(tables.size()));
            }
            result.tables << rescueTable(from, *to, tables.at(t), progress);
            // A cancel discards the whole new file, not just the table being read.
            if (progress && progress->cancelled())
                return abandon({});
            to->dialect().keysCopied(*to, tables.at(t), schema::keyOf(tables.at(t)));
        }
        keepKeySequences(from, *to);
        transaction.commit();
        maintenance::removePlaceholderRows(*to);
        for (Table &table : result.tables)
            table.rows = to->query(QStringLiteral("SELECT count(*) AS N FROM %1").arg(table.name)).rows.first().first().toLongLong();
        const QStringList problems = to->dialect().integrityProblems(*to);
        // A new file with integrity problems is deleted rather than returned.
        if (!problems.isEmpty())
            return abandon(QStringLiteral("The new file failed its check: %1").arg(problems.join(QStringLiteral("; "))));
    } catch (const DbError &e) {
        // A full disk or any other database failure also removes the new file.
        return abandon(failureText(e));
    }
    return result;
}

Used use(const QString &rescued, const QString &damaged, const QString &password)
{
    Used used;
    // Alone must succeed before anything moves; otherwise its refusal and failure are passed back
    // and neither file is touched.
    const copies::Alone alone(damaged, password, OpenOptions().busyTimeoutMs);
    if (!alone.ok()) {
        used.refusal = alone.refusal();
        used.error = alone.failure();
        return used;
    }
    // The damaged file is kept beside it as Data-damaged.mdb, or under a numbered name when that
    // is taken.
    const QString kept = freeNameBeside(damaged, QStringLiteral("damaged"));
    used.error = copies::putInPlace(alone, rescued, damaged, kept);
    // keptAs is set only when putInPlace reports no error.
    if (used.error.isEmpty())
        used.keptAs = kept;
    return used;
}

} // namespace ll::salvage
