#include "Database.h"

#include "Dialect.h"
#include "Schema.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QThread>

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <optional>

namespace ll {

namespace {

const SqliteDialect &dialect()
{
    static const SqliteDialect d;
    return d;
}

QString lastError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

[[noreturn]] void fail(sqlite3 *db, int rc, const QString &sql)
{
    const int primary = rc & 0xff;
    const QString engine = QStringLiteral("%1 [%2]").arg(lastError(db), sql);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw DbError(DbError::Code::Busy, engine);
    // A CHECK failure means a value outside its column's kind reached the engine.
    if (rc == SQLITE_CONSTRAINT_CHECK || rc == SQLITE_MISMATCH || rc == SQLITE_CONSTRAINT_NOTNULL)
        throw DbError(DbError::Code::DataType, engine);
    // A key taken by another user's row in the meantime.
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
        throw DbError(DbError::Code::Conflict, engine);
    if (rc == SQLITE_READONLY_DBMOVED || rc == SQLITE_IOERR_FSTAT || rc == SQLITE_IOERR_DELETE_NOENT)
        throw DbError(DbError::Code::FileGone, engine);
    if (primary == SQLITE_READONLY)
        throw DbError(DbError::Code::ReadOnly, engine);
    if (primary == SQLITE_FULL)
        throw DbError(DbError::Code::DiskFull, engine);
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw DbError(DbError::Code::Damaged, engine);
    // The rollback journal beside the file could not be made: the folder is read-only.
    if (primary == SQLITE_CANTOPEN || rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_ACCESS)
        throw DbError(DbError::Code::ReadOnly, engine);
    throw DbError(DbError::Code::Failed, engine);
}

Kind kindFromDeclared(const char *declared, bool *known)
{
    *known = declared != nullptr;
    if (!declared)
        return Kind::Text;
    const QByteArray d = QByteArray(declared).toUpper();
    if (d.startsWith("INTEGER") || d.startsWith("LONG"))
        return Kind::Long;
    if (d.startsWith("DOUBLE"))
        return Kind::Number;
    if (d.startsWith("CURRENCY"))
        return Kind::Currency;
    if (d.startsWith("DATE"))
        return Kind::Date;
    if (d.startsWith("YESNO"))
        return Kind::YesNo;
    if (d.startsWith("TEXT"))
        return Kind::Text;
    *known = false;
    return Kind::Text;
}

void bindAll(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params, const QString &sql)
{
    if (sqlite3_bind_parameter_count(stmt) != params.size())
        throw DbError(DbError::Code::Failed,
                      QStringLiteral("The statement takes %1 values, %2 were given [%3]")
                          .arg(sqlite3_bind_parameter_count(stmt)).arg(params.size()).arg(sql));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        const int n = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, n);
        } else if (v.typeId() == qMetaTypeId<Money>()) {
            rc = sqlite3_bind_int64(stmt, n, v.value<Money>().units());
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::Short:
                rc = sqlite3_bind_int64(stmt, n, v.toLongLong());
                break;
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, n, v.toBool() ? -1 : 0);
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, n, v.toDouble());
                break;
            case QMetaType::QDate:
                rc = sqlite3_bind_text16(stmt, n, v.toDate().toString(Qt::ISODate).utf16(), -1, SQLITE_TRANSIENT);
                break;
            default: {
                const QString s = v.toString();
                rc = sqlite3_bind_text16(stmt, n, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(db, rc, sql);
    }
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(db, rc, sql);
    }
    return stmt;
}

QVariant dynamicValue(sqlite3_stmt *stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, c);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                 sqlite3_column_bytes(stmt, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
    default:
        return {};
    }
}

// Names, clients and projects repeat down a column: a small direct-mapped cache per text
// column finds a repeated value and stores it again by its number instead of a new copy.
class TextCache final {
public:
    void append(CellTable &out, const char *bytes, int size)
    {
        // A column whose values rarely repeat (a task, a note) is not worth the look-ups.
        if (size > kMaxLength || (m_lookups >= kTrial && m_hits * 4 < m_lookups)) {
            out.appendText(QString::fromUtf8(bytes, size));
            return;
        }
        ++m_lookups;
        // FNV-1a: these texts are short, and the hash runs once per cell.
        quint32 hash = 2166136261u;
        for (int i = 0; i < size; ++i)
            hash = (hash ^ quint8(bytes[i])) * 16777619u;
        Slot &slot = m_slots[hash % kSlots];
        if (slot.size == size && slot.hash == hash && std::memcmp(slot.key, bytes, size_t(size)) == 0) {
            ++m_hits;
            out.appendTextAgain(slot.number);
            return;
        }
        slot.size = size;
        slot.hash = hash;
        std::memcpy(slot.key, bytes, size_t(size));
        slot.number = out.appendText(QString::fromUtf8(bytes, size));
    }

private:
    static constexpr int kMaxLength = 64;
    static constexpr int kTrial = 256;
    int m_lookups = 0;
    int m_hits = 0;
    static constexpr size_t kSlots = 128;
    struct Slot {
        int size = -1;
        quint32 hash = 0;
        qint64 number = 0;
        char key[kMaxLength];
    };
    std::array<Slot, kSlots> m_slots;
};

// The day of an ISO "yyyy-mm-dd" text, without the general date parser; nullopt when the
// text is not such a date.
std::optional<QDate> isoDate(const char *t, int size)
{
    if (size < 10 || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, count[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = from[p]; i < from[p] + count[p]; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return std::nullopt;
            parts[p] = parts[p] * 10 + (t[i] - '0');
        }
    }
    const auto [y, m, d] = parts;
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap))
        return std::nullopt;
    // Day number of the proleptic Gregorian calendar, as QDate counts.
    const int a = (14 - m) / 12;
    const qint64 yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    return QDate::fromJulianDay(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
}

// Appends a value in the form fromStorage() gives without a detour through a generic value:
// this runs for every cell of every refresh.
void appendTyped(CellTable &out, sqlite3_stmt *stmt, int c, Kind kind, TextCache *cache)
{
    const int type = sqlite3_column_type(stmt, c);
    if (type == SQLITE_NULL) {
        out.appendNull();
        return;
    }
    switch (kind) {
    case Kind::Long:
    case Kind::YesNo:
        if (type == SQLITE_INTEGER) {
            out.appendInteger(sqlite3_column_int64(stmt, c));
            return;
        }
        break;
    case Kind::Number:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            out.appendNumber(sqlite3_column_double(stmt, c));
            return;
        }
        break;
    case Kind::Currency:
        if (type == SQLITE_INTEGER) {
            out.appendMoney(sqlite3_column_int64(stmt, c));
            return;
        }
        break;
    case Kind::Date:
        if (type == SQLITE_TEXT) {
            const auto d = isoDate(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                   sqlite3_column_bytes(stmt, c));
            if (d) {
                out.appendDate(*d);
                return;
            }
        }
        break;
    case Kind::Text:
        if (type == SQLITE_TEXT) {
            cache->append(out, reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c));
            return;
        }
        break;
    }
    out.append(fromStorage(kind, dynamicValue(stmt, c)));
}

struct Finalizer {
    sqlite3_stmt *stmt;
    ~Finalizer() { sqlite3_finalize(stmt); }
};

} // namespace

int ResultSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultSet::value(int row, const QString &column) const
{
    const int c = columnIndex(column);
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows.at(row).at(c);
}

Database::Database(sqlite3 *db, QString path) : m_db(db), m_path(std::move(path)) {}

Database::~Database()
{
    if (m_depth > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

struct BusyWait {
    int timeoutMs;
    QElapsedTimer since;
};

namespace {

// The engine's own busy wait sleeps in growing steps and can miss, again and again, the
// short gap between two transactions of a busy writer. Short random sleeps catch it, so
// two users writing at once take turns instead of one timing out.
int waitWhileBusy(void *context, int attempt)
{
    auto *wait = static_cast<BusyWait *>(context);
    if (attempt == 0)
        wait->since.start();
    if (wait->since.elapsed() >= wait->timeoutMs)
        return 0;
    const bool early = wait->since.elapsed() < 200;
    const int micros = int(QRandomGenerator::global()->bounded(early ? 50 : 200, early ? 250 : 2000));
    sqlite3_sleep(0); // lets the engine note the attempt
    QThread::usleep(micros);
    return 1;
}

// Opens a connection with the password set and the settings every connection uses. A
// connection belongs to one window on the interface thread, so the engine's per-call
// locking is left out.
sqlite3 *openHandle(const QString &path, const QString &password, int flags, int busyTimeoutMs,
                    BusyWait *busy, QString *message)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (message)
            *message = db ? lastError(db) : QStringLiteral("cannot open");
        sqlite3_close_v2(db);
        return nullptr;
    }
    // A wrong password is an answer for the caller, not a line on the user's terminal: the
    // level alone does not silence the engine's log, its target must go too.
    sqlite3_exec(db, "PRAGMA cipher_log = '/dev/null'", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr);
    const QByteArray key = password.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    *busy = BusyWait{busyTimeoutMs, {}};
    sqlite3_busy_handler(db, &waitWhileBusy, busy);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

} // namespace

std::shared_ptr<Database> Database::open(const QString &path, const QString &password, OpenError *error,
                                         QString *message, const OpenOptions &options)
{
    const auto result = [&](OpenError e, const QString &text) {
        if (error)
            *error = e;
        if (message)
            *message = text;
        return std::shared_ptr<Database>();
    };
    if (error)
        *error = OpenError::None;
    if (password.isEmpty())
        return result(OpenError::NoPassword, noPasswordText());
    if (path.isEmpty())
        return result(OpenError::NotFound, QStringLiteral("No database file is configured."));
    const QFileInfo info(path);
    if (!info.exists())
        return result(OpenError::NotFound, QStringLiteral("The file %1 does not exist.").arg(path));
    if (!info.isFile())
        return result(OpenError::Other, QStringLiteral("%1 is not a file.").arg(path));
    const QString damaged = QStringLiteral("The database file %1 is damaged. Run Compact and Repair, or restore a backup.")
                                .arg(path);

    QString why;
    auto busy = std::make_unique<BusyWait>();
    sqlite3 *handle = openHandle(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 options.busyTimeoutMs, busy.get(), &why);
    if (!handle)
        return result(OpenError::Other, why);
    std::shared_ptr<Database> db(new Database(handle, path));
    db->m_busy = std::move(busy);
    // The first read decrypts page 1: a wrong password fails its check here. A file cut short
    // of whole pages, or a later page that fails, is damage.
    const int rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xff;
        if (primary == SQLITE_NOTADB)
            return QFileInfo(path).size() % kPageSize != 0
                ? result(OpenError::Damaged, damaged)
                : result(OpenError::WrongPassword,
                         QStringLiteral("The database password is wrong, or %1 is not a Ledgerline database.").arg(path));
        if (primary == SQLITE_CORRUPT)
            return result(OpenError::Damaged, damaged);
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            return result(OpenError::Locked, QStringLiteral("%1 is locked by another user.").arg(path));
        return result(OpenError::Other, lastError(handle));
    }
    try {
        // A file shorter than its header says has lost its end. The count and the size are
        // read under one read lock: another user's commit can grow the file in between.
        db->executeNative(QStringLiteral("BEGIN"));
        const ResultSet pages = db->queryNative(QStringLiteral("PRAGMA page_count"));
        const qint64 size = QFileInfo(path).size();
        db->executeNative(QStringLiteral("COMMIT"));
        if (!pages.rows.isEmpty() && pages.rows.first().value(0).toLongLong() * kPageSize > size)
            return result(OpenError::Damaged, damaged);
        // Network shares cannot do WAL; every commit reaches the disk before it returns, the
        // removal of its journal included: a journal whose unlink a power cut undoes would
        // roll the commit back at the next open (EXTRA syncs the folder after the unlink).
        if (!QFileInfo(info.absolutePath()).isWritable() || sqlite3_db_readonly(handle, "main") == 1)
            db->m_readOnly = true;
        else
            db->executeNative(QStringLiteral("PRAGMA journal_mode = DELETE"));
        db->executeNative(QStringLiteral("PRAGMA synchronous = EXTRA"));
        const int version = schema::storedVersion(*db);
        if (version > schema::kVersion || version < 1)
            return result(OpenError::WrongVersion,
                          QStringLiteral("%1 has schema version %2; this program reads version %3.")
                              .arg(path).arg(version).arg(schema::kVersion));
        if (version < schema::kVersion) {
            if (db->m_readOnly)
                return result(OpenError::WrongVersion,
                              QStringLiteral("%1 has schema version %2 and is read-only, so it cannot be brought to version %3.")
                                  .arg(path).arg(version).arg(schema::kVersion));
            Transaction transaction(*db);
            schema::upgrade(*db, version);
            transaction.commit();
        }
    } catch (const DbError &e) {
        switch (e.code()) {
        case DbError::Code::Busy:
            return result(OpenError::Locked, QStringLiteral("%1 is locked by another user.").arg(path));
        case DbError::Code::Damaged:
            return result(OpenError::Damaged, damaged);
        default:
            return result(OpenError::Other, e.message());
        }
    }
    return db;
}

QString Database::noPasswordText()
{
    return QStringLiteral("No database password is configured. Set DbPassword in the Startup section of the "
                          "Tallybook settings, or install the defaults file beside the program; a database "
                          "file is never opened or created without encryption.");
}

std::shared_ptr<Database> Database::create(const QString &path, const QString &password, QString *message)
{
    if (password.isEmpty()) {
        if (message)
            *message = noPasswordText();
        return {};
    }
    if (QFileInfo::exists(path)) {
        if (message)
            *message = QStringLiteral("%1 already exists.").arg(path);
        return {};
    }
    auto busy = std::make_unique<BusyWait>();
    sqlite3 *handle = openHandle(path, password,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 OpenOptions().busyTimeoutMs, busy.get(), message);
    if (!handle)
        return {};
    std::shared_ptr<Database> db(new Database(handle, path));
    db->m_busy = std::move(busy);
    try {
        db->executeNative(QStringLiteral("PRAGMA journal_mode = DELETE"));
        db->executeNative(QStringLiteral("PRAGMA synchronous = EXTRA"));
        Transaction transaction(*db);
        schema::create(*db);
        transaction.commit();
    } catch (const DbError &e) {
        if (message)
            *message = e.message();
        db.reset();
        QFile::remove(path);
        return {};
    }
    return db;
}

Kind Database::kindOfColumn(const QString &name, bool *known)
{
    return schema::kindOf(name, known);
}

int Database::execute(const QString &jetSql, const QVariantList &params)
{
    const TranslatedSql t = dialect().translate(jetSql);
    int changes = 0;
    run(t.sql, params, {}, &changes);
    return changes;
}

ResultSet Database::query(const QString &jetSql, const QVariantList &params)
{
    const TranslatedSql t = dialect().translate(jetSql);
    return run(t.sql, params, t.resultKinds, nullptr);
}

ResultSet Database::queryInto(CellTable &cells, const QString &jetSql, const QVariantList &params)
{
    const TranslatedSql t = dialect().translate(jetSql);
    return run(t.sql, params, t.resultKinds, nullptr, &cells);
}

int Database::executeNative(const QString &sql, const QVariantList &params)
{
    int changes = 0;
    run(sql, params, {}, &changes);
    return changes;
}

ResultSet Database::queryNative(const QString &sql, const QVariantList &params)
{
    return run(sql, params, {}, nullptr);
}

ResultSet Database::run(const QString &sql, const QVariantList &params, const QHash<QString, Kind> &resultKinds,
                        int *changes, CellTable *cells)
{
    sqlite3_stmt *stmt = prepare(m_db, sql);
    Finalizer finalizer{stmt};
    bindAll(m_db, stmt, params, sql);

    ResultSet result;
    const int n = sqlite3_column_count(stmt);
    result.columns.resize(n);
    // A column's kind comes from its declaration, else from the dialect's note on an
    // aggregate, else from its name; an expression of none of these keeps the engine's value.
    struct Reader {
        bool dynamic;
        int cache; // its text cache, -1 for none
    };
    std::vector<Reader> readers(n);
    int textColumns = 0;
    for (int c = 0; c < n; ++c) {
        Column &col = result.columns[c];
        col.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const char *table = sqlite3_column_table_name(stmt, c);
        col.table = table ? QString::fromUtf8(table) : QString();
        bool known = false;
        col.kind = kindFromDeclared(sqlite3_column_decltype(stmt, c), &known);
        if (!known) {
            const auto noted = resultKinds.constFind(col.name.toLower());
            if (noted != resultKinds.constEnd()) {
                col.kind = *noted;
                known = true;
            }
        }
        if (!known)
            col.kind = schema::kindOf(col.name, &known);
        readers[c] = {!known, known && col.kind == Kind::Text ? textColumns++ : -1};
    }
    const int first = n > 0 && result.columns.first().name == QLatin1String(kRowIdColumn) ? 1 : 0;
    std::vector<TextCache> caches(textColumns);

    // Values go into a cell table, the caller's or a local one split into rows below.
    CellTable local;
    CellTable &out = cells ? *cells : local;
    out.reset(n - first);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(m_db, rc, sql);
        for (int c = first; c < n; ++c) {
            const Reader &reader = readers[c];
            if (reader.dynamic)
                out.append(dynamicValue(stmt, c));
            else
                appendTyped(out, stmt, c, result.columns.at(c).kind, reader.cache < 0 ? nullptr : &caches[reader.cache]);
        }
        if (first == 1)
            result.rowIds.append(sqlite3_column_int64(stmt, 0));
    }
    if (!cells) {
        result.rows.reserve(local.rowCount());
        for (qsizetype r = 0; r < local.rowCount(); ++r)
            result.rows.append(local.row(r));
    }
    if (first == 1)
        result.columns.removeFirst();
    if (changes)
        *changes = sqlite3_changes(m_db);
    return result;
}

qint64 Database::reserveProvisionalNumber()
{
    Transaction transaction(*this);
    const ResultSet r = queryNative(QStringLiteral("UPDATE %1 SET Value = Value - 1 WHERE Name = 'LastProvisional' "
                                                   "RETURNING Value")
                                        .arg(QLatin1String(schema::kMetaTable)));
    transaction.commit();
    if (r.rows.isEmpty())
        throw DbError(DbError::Code::Failed, QStringLiteral("The file holds no placeholder sequence."));
    return r.rows.first().value(0).toLongLong();
}

qint64 Database::reserveKey(const QString &table, const QString &keyColumn)
{
    // The next automatic number, taken from the table's sequence at once and committed, so
    // that no lock is held while the new row is filled in; a number not used is skipped, as
    // automatic numbers never come back.
    Transaction transaction(*this);
    const QString highest = QStringLiteral("(SELECT coalesce(max(\"%1\"), 0) FROM \"%2\")").arg(keyColumn, table);
    if (executeNative(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, %1) + 1 WHERE name = ?").arg(highest),
                      {table}) == 0)
        executeNative(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, %1 + 1").arg(highest), {table});
    const ResultSet r = queryNative(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
    transaction.commit();
    return r.rows.first().value(0).toLongLong();
}

void Database::begin(int level)
{
    if (level == 0)
        executeNative(QStringLiteral("BEGIN IMMEDIATE"));
    else
        executeNative(QStringLiteral("SAVEPOINT ll_%1").arg(level));
    m_depth = level + 1;
}

void Database::commit(int level)
{
    // Only the scope that opened a level ends it: committing an outer level would take an
    // inner scope's half-done work with it.
    if (m_depth != level + 1)
        throw DbError(DbError::Code::Failed, QStringLiteral("A transaction inside this one is still open."));
    if (level == 0)
        executeNative(QStringLiteral("COMMIT"));
    else
        executeNative(QStringLiteral("RELEASE ll_%1").arg(level));
    m_depth = level;
}

void Database::rollback(int level)
{
    if (m_depth <= level)
        return; // already undone with an enclosing level
    // A failed rollback leaves nothing to undo: the engine already rolled back.
    if (level == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(m_db, QStringLiteral("ROLLBACK TO ll_%1; RELEASE ll_%1").arg(level).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    m_depth = level;
}

Transaction::Transaction(Database &db) : m_db(db), m_level(db.m_depth)
{
    m_db.begin(m_level);
}

Transaction::~Transaction()
{
    if (!m_done)
        m_db.rollback(m_level);
}

void Transaction::commit()
{
    m_db.commit(m_level);
    m_done = true;
}

} // namespace ll
