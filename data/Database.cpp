#include "Database.h"

#include "Dialect.h"
#include "Libpq.h"
#include "Presence.h"
#include "Schema.h"
#include "Server.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <QThread>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

namespace ll {

namespace {

// SQLCipher's key and the salt at the head of every file, in bytes.
constexpr int kKeySize = 32;
constexpr int kSaltSize = 16;

const SqliteDialect &fileDialect()
{
    static const SqliteDialect d;
    return d;
}

const PostgresDialect &serverDialect()
{
    static const PostgresDialect d;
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

// A column's kind comes from its declaration, else from the dialect's note on an aggregate,
// else from its name; an expression of none of these keeps the engine's value (`known`
// false).
Kind resolveKind(const QString &name, bool declaredKnown, Kind declared,
                 const QHash<QString, Kind> &resultKinds, bool *known)
{
    *known = declaredKnown;
    if (declaredKnown)
        return declared;
    const auto noted = resultKinds.constFind(name.toLower());
    if (noted != resultKinds.constEnd()) {
        *known = true;
        return *noted;
    }
    return schema::kindOf(name, known);
}

// Splits the local cell table into rows when the caller gave none, and takes the row-id
// column out of the list.
void finishResult(ResultSet &result, CellTable &local, CellTable *cells, int first)
{
    if (!cells) {
        result.rows.reserve(local.rowCount());
        for (qsizetype r = 0; r < local.rowCount(); ++r)
            result.rows.append(local.row(r));
    }
    if (first == 1)
        result.columns.removeFirst();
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

Database::Database(sqlite3 *db, QString path) : m_db(db), m_dialect(&fileDialect()), m_path(std::move(path)) {}

Database::Database(pg_conn *conn, QString address)
    : m_pg(conn), m_dialect(&serverDialect()), m_path(server::withoutPassword(address)), m_address(std::move(address))
{
}

Database::~Database()
{
    if (m_depth > 0)
        runQuietly(QStringLiteral("ROLLBACK"));
    if (m_pg)
        pq().PQfinish(m_pg);
    else
        sqlite3_close_v2(m_db);
}

void Database::runQuietly(const QString &sql)
{
    if (!m_pg) {
        sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        return;
    }
    const QByteArray text = sql.toUtf8();
    try {
        pq().PQclear(exchange([&text](PGconn *c) { return pq().PQsendQuery(c, text.constData()); }, sql));
    } catch (const DbError &) {
        // Nothing to undo on a connection that is gone: the server rolls back on its own.
    }
}

// What a connection keeps between statements: for a file, the state of its busy wait; for a
// server, the statements prepared on it with the types the server gave their values, and how
// long the server may stay silent.
struct BusyWait {
    int timeoutMs = 0;
    QElapsedTimer since;
    struct Prepared {
        QByteArray name;
        std::vector<Oid> types;
    };
    QHash<QString, Prepared> prepared;
    int answerMs = 0;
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
    if (busy) {
        *busy = BusyWait{busyTimeoutMs, {}};
        sqlite3_busy_handler(db, &waitWhileBusy, busy);
    }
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
    if (server::isAddress(path))
        return openServer(path, error, message, options, false);
    if (password.isEmpty())
        return result(OpenError::NoPassword, noPasswordText());
    if (path.isEmpty())
        return result(OpenError::NotFound, QStringLiteral("No database file is configured."));
    const QFileInfo info(path);
    if (!info.exists())
        return result(OpenError::NotFound, QStringLiteral("The file %1 does not exist.").arg(path));
    if (!info.isFile())
        return result(OpenError::Other, QStringLiteral("%1 is not a file.").arg(path));
    const QString damaged = damagedFileText(path);

    std::unique_ptr<presence::Mark> mark;
    try {
        if (options.marked)
            mark = presence::join(path, options.busyTimeoutMs);
    } catch (const DbError &e) {
        return result(e.code() == DbError::Code::Busy ? OpenError::Locked : OpenError::Other, e.message());
    }
    QString why;
    auto busy = std::make_unique<BusyWait>();
    sqlite3 *handle = openHandle(path, password,
                                 (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX,
                                 options.busyTimeoutMs, busy.get(), &why);
    if (!handle)
        return result(OpenError::Other, why);
    std::shared_ptr<Database> db(new Database(handle, path));
    db->m_busy = std::move(busy);
    db->m_presence = std::move(mark);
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
        if (options.readOnly || !QFileInfo(info.absolutePath()).isWritable() || sqlite3_db_readonly(handle, "main") == 1)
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
            schema::upgradeOnce(*db);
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

QByteArray Database::deriveKey(const QString &path, const QString &password)
{
    // The salt is the file's first bytes; a connection keyed with any raw key reads it
    // without deriving anything. The derivation's settings are the engine's own, the ones
    // it applies to a password.
    static const QString anyRawKey = QStringLiteral("x'%1'").arg(QString(64, QLatin1Char('0')));
    BusyWait busy;
    sqlite3 *probe = openHandle(path, anyRawKey, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 0, &busy, nullptr);
    if (!probe)
        return {};
    const auto text = [probe](const char *sql) {
        QByteArray out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(probe, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    };
    const QByteArray salt = QByteArray::fromHex(text("PRAGMA cipher_salt"));
    const int iterations = text("PRAGMA kdf_iter").toInt();
    const QByteArray algorithm = text("PRAGMA cipher_kdf_algorithm");
    sqlite3_close_v2(probe);
    const EVP_MD *digest = algorithm == "PBKDF2_HMAC_SHA512" ? EVP_sha512()
        : algorithm == "PBKDF2_HMAC_SHA256"                  ? EVP_sha256()
        : algorithm == "PBKDF2_HMAC_SHA1"                    ? EVP_sha1()
                                                             : nullptr;
    if (salt.size() != kSaltSize || iterations < 1 || !digest)
        return {};
    unsigned char key[kKeySize];
    const QByteArray secret = password.toUtf8();
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, digest, int(sizeof key), key) != 1)
        return {};
    const QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char *>(key), kKeySize).toHex() + salt.toHex() + "'";
    OPENSSL_cleanse(key, sizeof key);
    return raw;
}

void Database::rekey(const QString &password)
{
    if (m_pg)
        throw DbError(DbError::Code::Failed, QStringLiteral("A database server's passwords are its administrator's."));
    const QByteArray key = password.toUtf8();
    const int rc = sqlite3_rekey(m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        fail(m_db, rc, QStringLiteral("PRAGMA rekey"));
}

QString Database::noPasswordText()
{
    return QStringLiteral("No database password is configured. Set DbPassword in the Startup section of the "
                          "Tallybook settings, or install the defaults file beside the program; a database "
                          "file is never opened or created without encryption.");
}

sqlite3 *Database::openBare(const QString &path, const QString &password, bool writable, QString *message)
{
    return openHandle(path, password, (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX,
                      0, nullptr, message);
}

std::shared_ptr<Database> Database::create(const QString &path, const QString &password, QString *message,
                                           const OpenOptions &options)
{
    if (server::isAddress(path))
        return openServer(path, nullptr, message, OpenOptions(), true);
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
    std::unique_ptr<presence::Mark> mark;
    try {
        if (options.marked)
            mark = presence::join(path, options.busyTimeoutMs);
    } catch (const DbError &e) {
        if (message)
            *message = e.message();
        return {};
    }
    auto busy = std::make_unique<BusyWait>();
    sqlite3 *handle = openHandle(path, password,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 options.busyTimeoutMs, busy.get(), message);
    if (!handle)
        return {};
    std::shared_ptr<Database> db(new Database(handle, path));
    db->m_busy = std::move(busy);
    db->m_presence = std::move(mark);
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
    const TranslatedSql t = m_dialect->translate(jetSql);
    int changes = 0;
    run(t.sql, params, {}, &changes);
    return changes;
}

ResultSet Database::query(const QString &jetSql, const QVariantList &params)
{
    const TranslatedSql t = m_dialect->translate(jetSql);
    return run(t.sql, params, t.resultKinds, nullptr);
}

ResultSet Database::queryInto(CellTable &cells, const QString &jetSql, const QVariantList &params)
{
    const TranslatedSql t = m_dialect->translate(jetSql);
    return run(t.sql, params, t.resultKinds, nullptr, &cells);
}

int Database::executeNative(const QString &sql, const QVariantList &params)
{
    int changes = 0;
    run(m_pg ? PostgresDialect::numberPlaceholders(sql) : sql, params, {}, &changes);
    return changes;
}

QStringList Database::executeNativeWarned(const QString &sql)
{
    if (!m_pg) {
        executeNative(sql);
        return {};
    }
    QStringList warnings;
    pq().PQsetNoticeReceiver(
        m_pg,
        [](void *to, const PGresult *notice) {
            const char *severity = pq().PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
            if (severity && qstrcmp(severity, "WARNING") == 0)
                static_cast<QStringList *>(to)->append(
                    QString::fromUtf8(pq().PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY)));
        },
        &warnings);
    const auto quiet = qScopeGuard([this] { pq().PQsetNoticeReceiver(m_pg, [](void *, const PGresult *) {}, nullptr); });
    executeNative(sql);
    return warnings;
}

ResultSet Database::queryNative(const QString &sql, const QVariantList &params)
{
    return run(m_pg ? PostgresDialect::numberPlaceholders(sql) : sql, params, {}, nullptr);
}

namespace {

// A statement that changes rows: on a server it takes the writers' turn like a save.
bool changesRows(const QString &sql)
{
    static const QRegularExpression write(QStringLiteral("^[\\s(]*(INSERT|UPDATE|DELETE|MERGE)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return write.match(sql).hasMatch();
}

} // namespace

ResultSet Database::run(const QString &sql, const QVariantList &params, const QHash<QString, Kind> &resultKinds,
                        int *changes, CellTable *cells)
{
    if (m_pg) {
        // A file's engine makes every write wait for the writer before it; on a server a write
        // outside a transaction would fall between another user's reads and writes.
        if (m_depth == 0 && changesRows(sql)) {
            Transaction transaction(*this);
            ResultSet result = runServer(sql, params, resultKinds, changes, cells);
            transaction.commit();
            return result;
        }
        return runServer(sql, params, resultKinds, changes, cells);
    }
    sqlite3_stmt *stmt = prepare(m_db, sql);
    Finalizer finalizer{stmt};
    bindAll(m_db, stmt, params, sql);

    ResultSet result;
    const int n = sqlite3_column_count(stmt);
    result.columns.resize(n);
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
        bool declared = false;
        const Kind kind = kindFromDeclared(sqlite3_column_decltype(stmt, c), &declared);
        bool known = false;
        col.kind = resolveKind(col.name, declared, kind, resultKinds, &known);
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
    finishResult(result, local, cells, first);
    if (changes)
        *changes = sqlite3_changes(m_db);
    return result;
}

void Database::setStopCheck(std::function<bool()> stop)
{
    m_stop = std::move(stop);
    if (!m_db)
        return;
    if (m_stop)
        sqlite3_progress_handler(m_db, 1000, [](void *self) { return static_cast<Database *>(self)->m_stop() ? 1 : 0; },
                                 this);
    else
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

std::pair<qint64, qint64> Database::changeStamp()
{
    if (m_pg)
        return {-1, ++m_stampsTaken};
    const ResultSet version = queryNative(QStringLiteral("PRAGMA data_version"));
    return {version.rows.value(0).value(0).toLongLong(), sqlite3_total_changes64(m_db)};
}

qint64 Database::reserveProvisionalNumber()
{
    return m_dialect->reserveProvisionalNumber(*this);
}

qint64 Database::reserveKey(const QString &table, const QString &keyColumn)
{
    // The next automatic number, taken at once and committed, so that no lock is held while
    // the new row is filled in; a number not used is skipped, as automatic numbers never
    // come back.
    return m_dialect->reserveKey(*this, table, keyColumn);
}

void Database::begin(int level)
{
    if (level > 0) {
        executeNative(QStringLiteral("SAVEPOINT ll_%1").arg(level));
        m_depth = level + 1;
        return;
    }
    if (!m_pg) {
        for (const QString &sql : m_dialect->beginWriteSql())
            executeNative(sql);
        m_depth = 1;
        return;
    }
    beginOnServer();
    m_depth = 1;
}

void Database::commit(int level)
{
    // Only the scope that opened a level ends it: committing an outer level would take an
    // inner scope's half-done work with it.
    if (m_depth != level + 1)
        throw DbError(DbError::Code::Failed, QStringLiteral("A transaction inside this one is still open."));
    if (level > 0) {
        executeNative(QStringLiteral("RELEASE ll_%1").arg(level));
        m_depth = level;
        return;
    }
    if (!m_pg || m_lost) {
        executeNative(QStringLiteral("COMMIT"));
        m_depth = 0;
        return;
    }
    m_committing = true;
    try {
        executeNative(QStringLiteral("COMMIT"));
    } catch (const DbError &e) {
        m_committing = false;
        if (e.code() != DbError::Code::ConnectionLost)
            throw;
        settleCommit();
    }
    m_committing = false;
    m_depth = 0;
}

void Database::rollback(int level)
{
    if (m_depth <= level)
        return; // already undone with an enclosing level
    // A failed rollback leaves nothing to undo: the engine already rolled back.
    if (level == 0)
        runQuietly(QStringLiteral("ROLLBACK"));
    else
        runQuietly(QStringLiteral("ROLLBACK TO ll_%1; RELEASE ll_%1").arg(level));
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

// ---- The server engine

namespace {

constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kFloat4Oid = 700,
              kFloat8Oid = 701, kDateOid = 1082, kNumericOid = 1700;

bool isIntegerOid(Oid o)
{
    return o == kInt2Oid || o == kInt4Oid || o == kInt8Oid;
}

// A decimal text ("-12.3400") as 1/10000 units, exactly; digits past the fourth decimal
// round half away from zero. False for a text that is not such a number or out of range.
bool decimalUnits(const char *t, int size, qint64 *units)
{
    int i = 0;
    const bool negative = size > 0 && t[0] == '-';
    if (negative || (size > 0 && t[0] == '+'))
        ++i;
    unsigned __int128 value = 0;
    int decimals = -1;
    bool roundUp = false, digits = false;
    for (; i < size; ++i) {
        const char c = t[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digits = true;
        if (decimals >= 4) {
            if (decimals == 4)
                roundUp = c >= '5';
            ++decimals;
            continue;
        }
        value = value * 10 + unsigned(c - '0');
        if (value > (unsigned __int128)1 << 64)
            return false;
        if (decimals >= 0)
            ++decimals;
    }
    if (!digits)
        return false;
    for (int d = decimals < 0 ? 0 : std::min(decimals, 4); d < 4; ++d)
        value *= 10;
    if (roundUp)
        ++value;
    if (value > (unsigned __int128)std::numeric_limits<qint64>::max())
        return false;
    *units = negative ? -qint64(value) : qint64(value);
    return true;
}

QString unitsText(qint64 units)
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 10000).arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
}

// A value as the file engine would have stored it, for fromStorage().
QVariant storedServerValue(const char *t, int size, Oid oid, Kind kind)
{
    if (oid == kBoolOid)
        return qint64(t[0] == 't' ? -1 : 0);
    if (isIntegerOid(oid)) {
        const qint64 v = QByteArray::fromRawData(t, size).toLongLong();
        return kind == Kind::Currency ? QVariant(v * 10000) : QVariant(v);
    }
    if (oid == kNumericOid && kind == Kind::Currency) {
        qint64 units = 0;
        if (decimalUnits(t, size, &units))
            return units;
    }
    if (oid == kFloat4Oid || oid == kFloat8Oid || oid == kNumericOid) {
        const double v = QByteArray::fromRawData(t, size).toDouble();
        if (kind == Kind::Currency) {
            const auto money = Money::fromDouble(v);
            return money ? QVariant(money->units()) : QVariant(v);
        }
        return v;
    }
    return QString::fromUtf8(t, size);
}

// The engine's own value for an expression of no known kind; a decimal stays exact.
QVariant dynamicServerValue(const char *t, int size, Oid oid)
{
    if (oid == kNumericOid) {
        qint64 units = 0;
        if (decimalUnits(t, size, &units))
            return QVariant::fromValue(Money::fromUnits(units));
    }
    if (oid == kDateOid) {
        if (const auto d = isoDate(t, size))
            return *d;
    }
    return storedServerValue(t, size, oid, Kind::Text);
}

void appendServerTyped(CellTable &out, const char *t, int size, Oid oid, Kind kind, TextCache *cache)
{
    switch (kind) {
    case Kind::Long:
    case Kind::YesNo:
        if (isIntegerOid(oid)) {
            out.appendInteger(QByteArray::fromRawData(t, size).toLongLong());
            return;
        }
        break;
    case Kind::Number:
        if (oid == kFloat8Oid || oid == kFloat4Oid || isIntegerOid(oid) || oid == kNumericOid) {
            out.appendNumber(QByteArray::fromRawData(t, size).toDouble());
            return;
        }
        break;
    case Kind::Currency:
        if (oid == kNumericOid) {
            qint64 units = 0;
            if (decimalUnits(t, size, &units)) {
                out.appendMoney(units);
                return;
            }
        }
        break;
    case Kind::Date:
        if (oid == kDateOid) {
            if (const auto d = isoDate(t, size)) {
                out.appendDate(*d);
                return;
            }
        }
        break;
    case Kind::Text:
        if (cache) {
            cache->append(out, t, size);
            return;
        }
        break;
    }
    out.append(fromStorage(kind, storedServerValue(t, size, oid, kind)));
}

struct ResultHolder {
    PGresult *result;
    ~ResultHolder() { pq().PQclear(result); }
};

[[noreturn]] void failServer(PGconn *conn, PGresult *res, const QString &sql)
{
    const QByteArray state = res ? QByteArray(pq().PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    const QString engine = QStringLiteral("%1 [%2]")
                               .arg(QString::fromUtf8(res ? pq().PQresultErrorMessage(res) : pq().PQerrorMessage(conn)).trimmed(), sql);
    if (pq().PQstatus(conn) == CONNECTION_BAD || state.startsWith("08") || state.startsWith("57P"))
        throw DbError(DbError::Code::ConnectionLost, engine);
    // Another user's lock held past the wait, a deadlock, or a serialisation the server
    // gave up: the busy case, as on a file.
    if (state == "40001" || state == "40P01" || state == "55P03" || state == "57014")
        throw DbError(DbError::Code::Busy, engine);
    if (state == "23505")
        throw DbError(DbError::Code::Conflict, engine);
    // A check, a missing value, or a value the column's type cannot take.
    if (state == "23514" || state == "23502" || state.startsWith("22"))
        throw DbError(DbError::Code::DataType, engine);
    if (state == "25006")
        throw DbError(DbError::Code::ReadOnly, engine);
    if (state == "53100")
        throw DbError(DbError::Code::DiskFull, engine);
    if (state.startsWith("XX"))
        throw DbError(DbError::Code::Damaged, engine);
    throw DbError(DbError::Code::Failed, engine);
}

// Asks the server to cancel what runs on the connection. The request goes on a connection of
// its own, which a vanished server would keep waiting: it waits on a thread of its own.
void askToCancel(PGconn *conn)
{
    PGcancel *cancel = pq().PQgetCancel(conn);
    if (!cancel)
        return;
    std::thread([cancel] {
        char why[256];
        pq().PQcancel(cancel, why, sizeof why);
        pq().PQfreeCancel(cancel);
    }).detach();
}

} // namespace

PGresult *Database::exchange(const std::function<int(PGconn *)> &send, const QString &sql)
{
    const auto lost = [this, &sql] {
        m_lost = true;
        m_depth = 0;
        return DbError(DbError::Code::ConnectionLost, QStringLiteral("The database server %1 stopped answering. [%2]")
                                                          .arg(m_path, sql));
    };
    if (m_lost)
        throw lost();
    if (send && !send(m_pg)) {
        if (pq().PQstatus(m_pg) == CONNECTION_BAD)
            throw lost();
        failServer(m_pg, nullptr, sql);
    }
    // The last result, or the first failure among several.
    PGresult *kept = nullptr;
    for (;;) {
        server::Answer answer = server::awaitAnswer(m_pg, m_busy->answerMs);
        // A statement the server is slow with is cancelled; a COMMIT never is, since its
        // outcome would then be as doubtful as a lost one's.
        if (answer == server::Answer::Silent && !m_committing) {
            askToCancel(m_pg);
            answer = server::awaitAnswer(m_pg, std::max(1000, m_busy->answerMs / 4));
        }
        if (answer != server::Answer::Ready) {
            pq().PQclear(kept);
            throw lost();
        }
        PGresult *next = pq().PQgetResult(m_pg);
        if (!next)
            break;
        if (kept && pq().PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            pq().PQclear(next);
        } else {
            pq().PQclear(kept);
            kept = next;
        }
    }
    if (pq().PQstatus(m_pg) == CONNECTION_BAD) {
        m_lost = true;
        m_depth = 0;
    }
    return kept;
}

void Database::beginOnServer()
{
    // The transaction opens, takes the writers' turn and learns its own number in one
    // exchange (several statements: the simple protocol); the number tells later whether a
    // COMMIT whose answer was lost went through.
    m_xact.clear();
    const QString sql = m_dialect->beginWriteSql().join(QStringLiteral("; "));
    const QByteArray text = sql.toUtf8();
    ResultHolder done{exchange([&text](PGconn *c) { return pq().PQsendQuery(c, text.constData()); }, sql)};
    const ExecStatusType status = done.result ? pq().PQresultStatus(done.result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        runQuietly(QStringLiteral("ROLLBACK")); // BEGIN may have gone through when the lock did not
        failServer(m_pg, done.result, sql);
    }
    const int column = pq().PQfnumber(done.result, "ll_xact");
    if (column >= 0 && pq().PQntuples(done.result) == 1)
        m_xact = QString::fromLatin1(pq().PQgetvalue(done.result, 0, column));
}

void Database::settleCommit()
{
    const DbError unknown(DbError::Code::OutcomeUnknown,
                          QStringLiteral("The connection to the database server %1 was lost during a COMMIT.").arg(m_path));
    if (m_xact.isEmpty())
        throw unknown;
    // A new connection asks the server what became of the transaction. The session that held
    // it may still wait for the rest of a COMMIT that never came: once it has ended, the
    // transaction is settled either way.
    PGconn *fresh = server::connect(m_address, 5);
    if (!fresh || pq().PQstatus(fresh) != CONNECTION_OK) {
        if (fresh)
            pq().PQfinish(fresh);
        throw unknown;
    }
    std::unique_ptr<Database> probe(new Database(fresh, m_address));
    probe->m_busy = std::make_unique<BusyWait>();
    probe->m_busy->answerMs = m_busy->answerMs;
    QString status;
    try {
        probe->configureSession(m_lockTimeoutMs);
        const QString xid = QString::number(m_xact.toULongLong() & 0xffffffffULL);
        probe->queryNative(QStringLiteral("SELECT pg_terminate_backend(pid, 3000) FROM pg_stat_activity "
                                          "WHERE pid = ? AND backend_xid::text = ?"),
                           {qint64(pq().PQbackendPID(m_pg)), xid});
        status = probe->queryNative(QStringLiteral("SELECT pg_xact_status(?::xid8)::text AS ll_status"), {m_xact})
                     .value(0, QStringLiteral("ll_status")).toString();
    } catch (const DbError &) {
        throw unknown;
    }
    if (status == QLatin1String("aborted"))
        throw DbError(DbError::Code::ConnectionLost,
                      QStringLiteral("The connection to the database server %1 was lost before the COMMIT went through.")
                          .arg(m_path));
    if (status != QLatin1String("committed"))
        throw unknown;
    // Stored: this connection carries on on the new one, and the window with it.
    std::swap(m_pg, probe->m_pg);
    m_busy->prepared.clear();
    m_lost = false;
}

void Database::configureSession(int lockTimeoutMs)
{
    m_lockTimeoutMs = qMax(1, lockTimeoutMs);
    queryNative(QStringLiteral("SELECT set_config('DateStyle', 'ISO', false), set_config('lock_timeout', '%1', false)")
                    .arg(m_lockTimeoutMs));
}

std::shared_ptr<Database> Database::openServer(const QString &address, OpenError *error, QString *message,
                                               const OpenOptions &options, bool creating)
{
    const QString shown = server::withoutPassword(address);
    const auto result = [&](OpenError e, const QString &text) {
        if (error)
            *error = e;
        if (message)
            *message = text;
        return std::shared_ptr<Database>();
    };
    const QString refused = server::unusable(address);
    if (!refused.isEmpty())
        return result(OpenError::Other, refused);
    PGconn *conn = server::connect(address);
    if (!conn)
        return result(OpenError::Other, QStringLiteral("Out of memory."));
    if (pq().PQstatus(conn) != CONNECTION_OK) {
        bool answered = false;
        const QString why = server::connectFailure(address, conn, &answered);
        // libpq found no password for this user, or the server refused the one it found: the
        // user may still give one.
        const QString libpq = QString::fromUtf8(pq().PQerrorMessage(conn)).trimmed();
        const bool needsPassword = pq().PQconnectionNeedsPassword(conn)
            || (pq().PQconnectionUsedPassword(conn) && libpq.contains(QLatin1String("password authentication failed")));
        pq().PQfinish(conn);
        if (needsPassword)
            return result(OpenError::WrongPassword,
                          QStringLiteral("The database server %1 needs a password that it accepts: %2").arg(shown, libpq));
        // A server that does not answer is the missing file of a workgroup.
        return result(answered ? OpenError::Other : OpenError::NotFound, why);
    }
    std::shared_ptr<Database> db(new Database(conn, address));
    db->m_busy = std::make_unique<BusyWait>();
    db->m_busy->answerMs = options.serverAnswerMs > 0 ? options.serverAnswerMs : server::answerBoundMs();
    db->m_notice = server::securityNotice(conn);
    try {
        db->configureSession(options.busyTimeoutMs);
        db->m_presence = presence::join(address, options.busyTimeoutMs);
        const int version = schema::storedVersion(*db);
        if (creating) {
            if (version != -1)
                return result(OpenError::Other, QStringLiteral("%1 already holds a Ledgerline database.").arg(shown));
            Transaction transaction(*db);
            schema::create(*db);
            transaction.commit();
            return db;
        }
        // Server databases began at version 2; an older one of those is brought up to date
        // as a file is, by the first program that opens it.
        if (version < 2 || version > schema::kVersion)
            return result(OpenError::WrongVersion,
                          QStringLiteral("%1 has schema version %2; this program reads version %3.")
                              .arg(shown).arg(version).arg(schema::kVersion));
        if (version < schema::kVersion)
            schema::upgradeOnce(*db);
    } catch (const DbError &e) {
        return result(e.code() == DbError::Code::Busy ? OpenError::Locked : OpenError::Other, e.message());
    }
    return db;
}

ResultSet Database::runServer(const QString &sql, const QVariantList &params, const QHash<QString, Kind> &resultKinds,
                              int *changes, CellTable *cells)
{
    // A statement with values is prepared once per connection; the server says what each
    // value stands for, so a whole number bound where an amount goes is taken in 1/10000
    // units, as the file stores amounts, and a real number as the amount itself.
    const BusyWait::Prepared *prepared = nullptr;
    if (!params.isEmpty()) {
        auto found = m_busy->prepared.constFind(sql);
        if (found == m_busy->prepared.constEnd()) {
            if (m_busy->prepared.size() >= 1000) {
                runQuietly(QStringLiteral("DEALLOCATE ALL"));
                m_busy->prepared.clear();
            }
            BusyWait::Prepared made;
            made.name = "ll_" + QByteArray::number(m_busy->prepared.size() + 1) + "_"
                + QByteArray::number(QRandomGenerator::global()->generate());
            const QByteArray text = sql.toUtf8();
            PGresult *parsed = exchange(
                [&](PGconn *c) { return pq().PQsendPrepare(c, made.name.constData(), text.constData(), 0, nullptr); }, sql);
            ResultHolder parsedHolder{parsed};
            if (!parsed || pq().PQresultStatus(parsed) != PGRES_COMMAND_OK)
                failServer(m_pg, parsed, sql);
            PGresult *described = exchange([&](PGconn *c) { return pq().PQsendDescribePrepared(c, made.name.constData()); }, sql);
            ResultHolder describedHolder{described};
            if (!described || pq().PQresultStatus(described) != PGRES_COMMAND_OK)
                failServer(m_pg, described, sql);
            for (int i = 0; i < pq().PQnparams(described); ++i)
                made.types.push_back(pq().PQparamtype(described, i));
            found = m_busy->prepared.insert(sql, made);
        }
        prepared = &*found;
        if (int(prepared->types.size()) != params.size())
            throw DbError(DbError::Code::Failed, QStringLiteral("The statement takes %1 values, %2 were given [%3]")
                                                     .arg(prepared->types.size()).arg(params.size()).arg(sql));
    }
    const auto count = static_cast<size_t>(params.size());
    std::vector<QByteArray> texts(count);
    std::vector<const char *> values(count, nullptr);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        if (v.isNull() || !v.isValid())
            continue;
        QByteArray &text = texts[size_t(i)];
        const bool amount = prepared->types[size_t(i)] == kNumericOid;
        if (v.typeId() == qMetaTypeId<Money>()) {
            text = unitsText(v.value<Money>().units()).toLatin1();
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                text = v.toBool() ? "-1" : "0";
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::Short:
                text = amount ? unitsText(v.toLongLong()).toLatin1() : QByteArray::number(v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                text = QByteArray::number(v.toDouble(), 'g', 17);
                break;
            case QMetaType::QDate:
                text = v.toDate().toString(Qt::ISODate).toLatin1();
                break;
            default:
                text = v.toString().toUtf8();
            }
        }
        values[size_t(i)] = text.constData();
    }
    ResultSet result;
    CellTable local;
    CellTable &out = cells ? *cells : local;
    int n = 0;
    int first = 0;
    std::vector<char> dynamic;
    std::vector<int> cacheOf;
    std::vector<Oid> oids;
    std::vector<TextCache> caches;
    // The columns' kinds, from the first result.
    const auto describe = [&](PGresult *res) {
        n = pq().PQnfields(res);
        result.columns.resize(n);
        const auto columns = static_cast<size_t>(n);
        dynamic.assign(columns, 0);
        cacheOf.assign(columns, -1);
        oids.assign(columns, InvalidOid);
        int textColumns = 0;
        for (int c = 0; c < n; ++c) {
            Column &col = result.columns[c];
            col.name = QString::fromUtf8(pq().PQfname(res, c));
            oids[size_t(c)] = pq().PQftype(res, c);
            // A column read straight from a table has the kind of its name.
            bool declared = false;
            Kind kind = Kind::Text;
            if (pq().PQftable(res, c) != InvalidOid)
                kind = schema::kindOf(col.name, &declared);
            bool known = false;
            col.kind = resolveKind(col.name, declared, kind, resultKinds, &known);
            dynamic[size_t(c)] = !known;
            if (known && col.kind == Kind::Text)
                cacheOf[size_t(c)] = textColumns++;
        }
        first = n > 0 && result.columns.first().name == QLatin1String(kRowIdColumn) ? 1 : 0;
        caches.resize(static_cast<size_t>(textColumns));
        out.reset(n - first);
    };
    const auto convert = [&](PGresult *res) {
        const int rows = pq().PQntuples(res);
        for (int r = 0; r < rows; ++r) {
            for (int c = first; c < n; ++c) {
                if (pq().PQgetisnull(res, r, c)) {
                    out.appendNull();
                    continue;
                }
                const char *t = pq().PQgetvalue(res, r, c);
                const int size = pq().PQgetlength(res, r, c);
                if (dynamic[size_t(c)])
                    out.append(dynamicServerValue(t, size, oids[size_t(c)]));
                else
                    appendServerTyped(out, t, size, oids[size_t(c)], result.columns.at(c).kind,
                                      cacheOf[size_t(c)] < 0 ? nullptr : &caches[size_t(cacheOf[size_t(c)])]);
            }
            if (first == 1)
                result.rowIds.append(QByteArray::fromRawData(pq().PQgetvalue(res, r, 0), pq().PQgetlength(res, r, 0)).toLongLong());
        }
    };

    if (cells && sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
        readInBatches(sql, prepared ? prepared->types.data() : nullptr, int(count), values.data(), describe, convert);
    } else {
        const QByteArray text = prepared ? QByteArray() : sql.toUtf8();
        PGresult *res = exchange(
            [&](PGconn *c) {
                return prepared ? pq().PQsendQueryPrepared(c, prepared->name.constData(), int(count), values.data(), nullptr,
                                                      nullptr, 0)
                                : pq().PQsendQueryParams(c, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            },
            sql);
        ResultHolder holder{res};
        const ExecStatusType status = res ? pq().PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            failServer(m_pg, res, sql);
        describe(res);
        convert(res);
        if (changes)
            *changes = QByteArray(pq().PQcmdTuples(res)).toInt();
    }
    finishResult(result, local, cells, first);
    return result;
}

// A long read comes in batches through a cursor, so that the rows of one batch are taken in
// while the server sends the next, instead of after the last row has arrived.
void Database::readInBatches(const QString &sql, const Oid *types, int count, const char *const *values,
                             const std::function<void(PGresult *)> &describe,
                             const std::function<void(PGresult *)> &convert)
{
    constexpr int kBatch = 10000;
    const QByteArray fetch = "FETCH " + QByteArray::number(kBatch) + " FROM ll_read";
    // A cursor lives in a transaction; outside one, the read has its own.
    const bool own = pq().PQtransactionStatus(m_pg) == PQTRANS_IDLE;
    const auto simple = [this](const char *command) {
        ResultHolder done{exchange([command](PGconn *c) { return pq().PQsendQuery(c, command); }, QString::fromLatin1(command))};
        if (!done.result || pq().PQresultStatus(done.result) != PGRES_COMMAND_OK)
            failServer(m_pg, done.result, QString::fromLatin1(command));
    };
    struct Ending {
        Database &db;
        bool own;
        bool done = false;
        ~Ending()
        {
            if (!done)
                db.runQuietly(own ? QStringLiteral("ROLLBACK") : QStringLiteral("CLOSE ll_read"));
        }
    };
    if (own)
        simple("BEGIN READ ONLY");
    Ending ending{*this, own};
    {
        const QByteArray declare = "DECLARE ll_read NO SCROLL CURSOR FOR " + sql.toUtf8();
        ResultHolder declared{exchange(
            [&](PGconn *c) { return pq().PQsendQueryParams(c, declare.constData(), count, types, values, nullptr, nullptr, 0); },
            sql)};
        if (!declared.result || pq().PQresultStatus(declared.result) != PGRES_COMMAND_OK)
            failServer(m_pg, declared.result, sql);
    }
    const auto answer = [&](const std::function<int(PGconn *)> &send) {
        PGresult *res = exchange(send, sql);
        if (!res || pq().PQresultStatus(res) != PGRES_TUPLES_OK) {
            ResultHolder failed{res};
            failServer(m_pg, res, sql);
        }
        return res;
    };
    ResultHolder batch{answer([&fetch](PGconn *c) { return pq().PQsendQuery(c, fetch.constData()); })};
    describe(batch.result);
    for (;;) {
        const bool more = pq().PQntuples(batch.result) == kBatch;
        // Asked between batches, when no FETCH is on its way: the ending closes the read.
        if (more && m_stop && m_stop())
            throw DbError(DbError::Code::Failed, QStringLiteral("The read was stopped. [%1]").arg(sql));
        if (more && !pq().PQsendQuery(m_pg, fetch.constData()))
            failServer(m_pg, nullptr, sql);
        convert(batch.result);
        pq().PQclear(batch.result);
        batch.result = nullptr;
        if (!more)
            break;
        // The next FETCH went before this batch was converted; its answer is taken now.
        batch.result = answer(nullptr);
    }
    simple("CLOSE ll_read");
    if (own)
        simple("COMMIT");
    ending.done = true;
}

} // namespace ll
