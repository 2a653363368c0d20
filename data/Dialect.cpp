#include "Dialect.h"

#include "Database.h"
#include "Schema.h"

#include <QVector>

#include <algorithm>

namespace ll {

namespace {

enum class Tok { Space, Word, Number, String, Name, Date, Punct };

struct Token {
    Tok type;
    QString text;
};

QString quoteString(const QString &value)
{
    QString inner = value;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString quoteName(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Reads a quoted run that ends at `close`, where a doubled `close` stands for one.
QString readQuoted(const QString &s, int &i, QChar close)
{
    QString value;
    ++i;
    while (i < s.size()) {
        if (s.at(i) == close) {
            if (i + 1 < s.size() && s.at(i + 1) == close) {
                value += close;
                i += 2;
                continue;
            }
            ++i;
            return value;
        }
        value += s.at(i++);
    }
    return value;
}

QVector<Token> tokenize(const QString &s)
{
    QVector<Token> out;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        const int start = i;
        if (c.isSpace()) {
            while (i < s.size() && s.at(i).isSpace())
                ++i;
            out.append({Tok::Space, s.mid(start, i - start)});
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            while (i < s.size() && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('_')))
                ++i;
            out.append({Tok::Word, s.mid(start, i - start)});
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < s.size() && s.at(i + 1).isDigit())) {
            while (i < s.size() && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('.')))
                ++i;
            out.append({Tok::Number, s.mid(start, i - start)});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            out.append({Tok::String, readQuoted(s, i, c)});
        } else if (c == QLatin1Char('`')) {
            out.append({Tok::Name, readQuoted(s, i, QLatin1Char('`'))});
        } else if (c == QLatin1Char('[')) {
            out.append({Tok::Name, readQuoted(s, i, QLatin1Char(']'))});
        } else if (c == QLatin1Char('#')) {
            const int close = s.indexOf(QLatin1Char('#'), i + 1);
            if (close < 0) {
                out.append({Tok::Punct, QString(c)});
                ++i;
            } else {
                out.append({Tok::Date, s.mid(i + 1, close - i - 1)});
                i = close + 1;
            }
        } else {
            ++i;
            out.append({Tok::Punct, QString(c)});
        }
    }
    return out;
}

// Index of the next token that is not blank, or -1.
int nextSolid(const QVector<Token> &t, int from)
{
    for (int i = from; i < t.size(); ++i)
        if (t.at(i).type != Tok::Space)
            return i;
    return -1;
}

int prevSolid(const QVector<Token> &t, int from)
{
    for (int i = from; i >= 0; --i)
        if (t.at(i).type != Tok::Space)
            return i;
    return -1;
}

bool isWord(const Token &t, const char *word)
{
    return t.type == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token &t, char c)
{
    return t.type == Tok::Punct && t.text == QLatin1Char(c);
}

// Records the kind of "AGG (column) [AS alias]" results.
void noteAggregate(const QVector<Token> &t, int i, QHash<QString, Kind> &kinds)
{
    const Token &fn = t.at(i);
    const bool count = isWord(fn, "COUNT");
    if (!(count || isWord(fn, "SUM") || isWord(fn, "MIN") || isWord(fn, "MAX") || isWord(fn, "AVG")
          || isWord(fn, "FIRST") || isWord(fn, "LAST")))
        return;
    const int open = nextSolid(t, i + 1);
    if (open < 0 || !isPunct(t.at(open), '('))
        return;
    int arg = nextSolid(t, open + 1);
    if (arg < 0)
        return;
    // A qualified name (Table.Column) counts by its column.
    int last = arg;
    for (int k = nextSolid(t, arg + 1); k >= 0 && isPunct(t.at(k), '.');) {
        last = nextSolid(t, k + 1);
        if (last < 0)
            return;
        k = nextSolid(t, last + 1);
    }
    const int close = nextSolid(t, last + 1);
    if (close < 0 || !isPunct(t.at(close), ')'))
        return;
    Kind kind = Kind::Long;
    if (!count) {
        bool known = false;
        kind = schema::kindOf(t.at(last).text, &known);
        if (!known)
            return;
        if (isWord(fn, "AVG") && kind == Kind::Long)
            kind = Kind::Number;
    }
    QString name;
    const int as = nextSolid(t, close + 1);
    if (as >= 0 && isWord(t.at(as), "AS")) {
        const int alias = nextSolid(t, as + 1);
        if (alias >= 0 && (t.at(alias).type == Tok::Word || t.at(alias).type == Tok::Name))
            name = t.at(alias).text;
    }
    if (!name.isEmpty())
        kinds.insert(name.toLower(), kind);
}

// The schema's own spelling of a table or column name, empty for a name not in it.
QString schemaName(const QString &word)
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> map;
        for (const QString &table : schema::tableNames()) {
            map.insert(table.toLower(), table);
            for (const QString &column : schema::columnsOf(table))
                map.insert(column.toLower(), column);
        }
        return map;
    }();
    return names.value(word.toLower());
}

bool isTypeName(const Token &t)
{
    static const char *const types[] = {"INTEGER", "INT", "BIGINT", "SMALLINT", "TEXT", "REAL", "NUMERIC",
                                        "DECIMAL", "DOUBLE", "DATE", "VARCHAR", "FLOAT", "BOOLEAN"};
    for (const char *type : types)
        if (isWord(t, type))
            return true;
    return false;
}

// The last token of the pattern after the LIKE at `like`, or -1 when the text gives its own
// ESCAPE: the pattern runs to the next clause word, comma or closing parenthesis of its level.
int patternEnd(const QVector<Token> &t, int like)
{
    static const char *const ends[] = {"AND", "OR", "ORDER", "GROUP", "HAVING", "UNION", "LIMIT", "OFFSET",
                                       "THEN", "WHEN", "ELSE", "END", "FROM", "WHERE", "ESCAPE"};
    int depth = 0, last = -1;
    for (int k = like + 1; k < t.size(); ++k) {
        const Token &tok = t.at(k);
        if (tok.type == Tok::Space)
            continue;
        if (depth == 0) {
            if (isPunct(tok, ')') || isPunct(tok, ',') || isPunct(tok, ';'))
                break;
            if (std::any_of(std::begin(ends), std::end(ends), [&tok](const char *w) { return isWord(tok, w); }))
                return isWord(tok, "ESCAPE") ? -1 : last;
        }
        if (isPunct(tok, '('))
            ++depth;
        else if (isPunct(tok, ')'))
            --depth;
        last = k;
    }
    return last;
}

TranslatedSql translateJet(const QString &jetSql, bool server)
{
    const QVector<Token> t = tokenize(jetSql);
    TranslatedSql out;
    QString &sql = out.sql;
    sql.reserve(jetSql.size() + 16);
    // On the server a name keeps its letter case only when quoted: names of the schema and
    // aliases given with AS are quoted wherever they stand.
    QHash<QString, QString> aliases;
    if (server) {
        for (int i = 0; i < t.size(); ++i) {
            if (!isWord(t.at(i), "AS"))
                continue;
            const int alias = nextSolid(t, i + 1);
            if (alias >= 0 && (t.at(alias).type == Tok::Word || t.at(alias).type == Tok::Name)
                && !isTypeName(t.at(alias)))
                aliases.insert(t.at(alias).text.toLower(), t.at(alias).text);
        }
    }
    int placeholder = 0;
    // The server's LIKE takes a backslash as an escape unless told otherwise; the file
    // engine's, like the original engine's, takes none.
    QVector<int> escapeAfter;
    // The server sorts empty values last, the file engine first: each ORDER BY item says
    // where they go.
    int depth = 0, orderDepth = -1;
    bool itemOpen = false, descending = false;
    const auto closeItem = [&] {
        if (itemOpen)
            sql += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
        itemOpen = descending = false;
    };
    for (int i = 0; i < t.size(); ++i) {
        const Token &tok = t.at(i);
        if (server && tok.type != Tok::Space) {
            if (isPunct(tok, '(')) {
                ++depth;
            } else if (isPunct(tok, ')')) {
                if (depth == orderDepth) {
                    closeItem();
                    orderDepth = -1;
                }
                --depth;
            } else if (depth == orderDepth) {
                if (isPunct(tok, ',')) {
                    closeItem();
                } else if (isWord(tok, "LIMIT") || isWord(tok, "OFFSET") || isWord(tok, "UNION")) {
                    closeItem();
                    orderDepth = -1;
                } else {
                    itemOpen = true;
                    if (isWord(tok, "DESC"))
                        descending = true;
                }
            }
            if (isWord(tok, "BY") && orderDepth < 0) {
                const int before = prevSolid(t, i - 1);
                if (before >= 0 && isWord(t.at(before), "ORDER")) {
                    orderDepth = depth;
                    itemOpen = descending = false;
                }
            }
        }
        switch (tok.type) {
        case Tok::Space:
        case Tok::Number:
            sql += tok.text;
            break;
        case Tok::String:
            sql += quoteString(tok.text);
            break;
        case Tok::Name: {
            const QString known = server ? aliases.value(tok.text.toLower(), schemaName(tok.text)) : QString();
            sql += quoteName(known.isEmpty() ? tok.text : known);
            break;
        }
        case Tok::Date: {
            const QDate d = parseQueryDate(tok.text.section(QLatin1Char(' '), 0, 0));
            // An unreadable literal stays a string, so it matches nothing instead of failing.
            if (server && d.isValid())
                sql += QStringLiteral("DATE ");
            sql += quoteString(d.isValid() ? d.toString(Qt::ISODate) : tok.text);
            break;
        }
        case Tok::Punct:
            // "Delete * FROM" and "Delete Table.* FROM": the engine takes no column list.
            if (isPunct(tok, '*')) {
                const int before = prevSolid(t, i - 1);
                if (before >= 0 && isWord(t.at(before), "DELETE"))
                    break;
            }
            if (server && isPunct(tok, '?')) {
                sql += QStringLiteral("$%1").arg(++placeholder);
                break;
            }
            sql += tok.text;
            break;
        case Tok::Word: {
            const int before = prevSolid(t, i - 1);
            const int after = nextSolid(t, i + 1);
            const bool qualified = (before >= 0 && isPunct(t.at(before), '.'))
                || (after >= 0 && isPunct(t.at(after), '.'));
            const bool call = after >= 0 && isPunct(t.at(after), '(');
            if (!qualified && !call && isWord(tok, "True")) {
                sql += QStringLiteral("-1");
            } else if (!qualified && !call && isWord(tok, "False")) {
                sql += QStringLiteral("0");
            } else if (isWord(tok, "DISTINCTROW")) {
                sql += QStringLiteral("DISTINCT");
            } else if (before >= 0 && isWord(t.at(before), "DELETE") && after >= 0
                       && isPunct(t.at(after), '.')) {
                // Delete Table.* FROM ...: drop "Table." (the "*" goes above).
                const int star = nextSolid(t, after + 1);
                if (star >= 0 && isPunct(t.at(star), '*')) {
                    i = star;
                    break;
                }
                sql += server ? quoteName(schemaName(tok.text).isEmpty() ? tok.text : schemaName(tok.text)) : tok.text;
            } else if (server && isWord(tok, "LIKE")) {
                // The engine's LIKE ignores case; so does ILIKE, under a collation that allows it.
                const bool negated = before >= 0 && isWord(t.at(before), "NOT");
                if (negated)
                    sql.chop(t.at(before).text.size() + (before + 1 < i ? t.at(before + 1).text.size() : 0));
                sql += QStringLiteral("COLLATE \"default\" %1ILIKE").arg(negated ? QStringLiteral("NOT ") : QString());
                escapeAfter.append(patternEnd(t, i));
            } else {
                noteAggregate(t, i, out.resultKinds);
                // A name of the schema is never a function, even before a column list.
                QString known;
                if (server) {
                    known = call ? QString() : aliases.value(tok.text.toLower());
                    if (known.isEmpty())
                        known = schemaName(tok.text);
                }
                sql += known.isEmpty() ? tok.text : quoteName(known);
            }
            break;
        }
        }
        if (escapeAfter.contains(i))
            sql += QStringLiteral(" ESCAPE ''");
    }
    closeItem();
    return out;
}

} // namespace

TranslatedSql SqliteDialect::translate(const QString &jetSql) const
{
    return translateJet(jetSql, false);
}

namespace {

QString defaultClause(const ColumnSpec &c)
{
    return c.defaultValue.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + c.defaultValue;
}

} // namespace

// Declared types name the kind; the checks keep every stored value in its kind even when a
// statement bypasses the record sources. Currency columns take no type conversion of the
// engine's (BLOB affinity), so a number bound as an amount arrives as a real and a trigger
// turns it into units, instead of 12.0 being taken as 12 units.
QStringList SqliteDialect::createTable(const QString &table, const QVector<ColumnSpec> &columns) const
{
    QStringList cols;
    for (const ColumnSpec &c : columns) {
        const QString &name = c.name;
        if (c.key) {
            cols << name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            continue;
        }
        QString sql = name;
        switch (c.kind) {
        case Kind::Text:
            sql += QStringLiteral(" TEXT COLLATE NOCASE");
            break;
        case Kind::Long:
            sql += QStringLiteral(" LONG CHECK (typeof(%1) IN ('integer','null'))").arg(name);
            break;
        case Kind::Number:
            sql += QStringLiteral(" DOUBLE CHECK (typeof(%1) IN ('real','integer','null'))").arg(name);
            break;
        case Kind::Currency:
            sql += QStringLiteral(" CURRENCY BLOB CHECK (typeof(%1) IN ('integer','null') OR "
                                  "(typeof(%1) = 'real' AND abs(%1) < 922337203685477.0))")
                       .arg(name);
            break;
        case Kind::YesNo:
            sql += QStringLiteral(" YESNO NOT NULL CHECK (typeof(%1) = 'integer')").arg(name);
            break;
        case Kind::Date:
            sql += QStringLiteral(" DATE CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND %1 GLOB "
                                  "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]'))")
                       .arg(name);
            break;
        }
        cols << sql + defaultClause(c);
    }
    return {QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(QStringLiteral(", ")))};
}

QStringList SqliteDialect::createTriggers(const QString &table, const QVector<ColumnSpec> &columns) const
{
    QStringList out;
    for (const ColumnSpec &c : columns) {
        const QString &col = c.name;
        QString when, set;
        if (c.kind == Kind::YesNo) {
            // A yes/no written as any non-zero value is stored as true (-1).
            when = QStringLiteral("NEW.%1 NOT IN (0, -1)").arg(col);
            set = QStringLiteral("-1");
        } else if (c.kind == Kind::Currency) {
            when = QStringLiteral("typeof(NEW.%1) = 'real'").arg(col);
            set = QStringLiteral("CAST(round(NEW.%1 * 10000) AS INTEGER)").arg(col);
        } else {
            continue;
        }
        for (const QString &event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE")}) {
            out << QStringLiteral("CREATE TRIGGER %1_%2_%3 AFTER %3 %4 ON %1 WHEN %5 BEGIN "
                                  "UPDATE %1 SET %2 = %6 WHERE rowid = NEW.rowid; END")
                       .arg(table, col, event, event == QLatin1String("UPDATE") ? QStringLiteral("OF ") + col : QString(),
                            when, set);
        }
    }
    return out;
}

QStringList SqliteDialect::createMeta(int version) const
{
    const QString meta = QString::fromLatin1(schema::kMetaTable);
    // Placeholder rows of unsaved windows carry numbers from the LastProvisional sequence:
    // negative, so they never meet a real key, and never handed out twice.
    return {QStringLiteral("CREATE TABLE %1 (Name TEXT PRIMARY KEY, Value INTEGER NOT NULL)").arg(meta),
            QStringLiteral("INSERT INTO %1 (Name, Value) VALUES ('SchemaVersion', %2)").arg(meta).arg(version),
            QStringLiteral("INSERT INTO %1 (Name, Value) VALUES ('LastProvisional', 0)").arg(meta)};
}

QString SqliteDialect::tableExistsSql() const
{
    return QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
}

QString SqliteDialect::storedVersionSql() const
{
    return QStringLiteral("SELECT Value FROM %1 WHERE Name = 'SchemaVersion'").arg(QLatin1String(schema::kMetaTable));
}

QString SqliteDialect::setVersionSql() const
{
    return QStringLiteral("UPDATE %1 SET Value = ? WHERE Name = 'SchemaVersion'").arg(QLatin1String(schema::kMetaTable));
}

QStringList SqliteDialect::beginWriteSql() const
{
    return {QStringLiteral("BEGIN IMMEDIATE")};
}

QString SqliteDialect::beginReadSql() const
{
    return QStringLiteral("BEGIN"); // the first read takes the snapshot
}

qint64 SqliteDialect::lastInsertedKey(Database &db, const QString &, const QString &) const
{
    return db.queryNative(QStringLiteral("SELECT last_insert_rowid()")).rows.first().first().toLongLong();
}

qint64 SqliteDialect::reserveKey(Database &db, const QString &table, const QString &keyColumn) const
{
    Transaction transaction(db);
    const QString highest = QStringLiteral("(SELECT coalesce(max(\"%1\"), 0) FROM \"%2\")").arg(keyColumn, table);
    if (db.executeNative(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, %1) + 1 WHERE name = ?").arg(highest),
                         {table}) == 0)
        db.executeNative(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, %1 + 1").arg(highest), {table});
    const ResultSet r = db.queryNative(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
    transaction.commit();
    return r.rows.first().value(0).toLongLong();
}

void SqliteDialect::keysCopied(Database &, const QString &, const QString &) const
{
    // An automatic number follows the highest key written, given or not.
}

qint64 SqliteDialect::reserveProvisionalNumber(Database &db) const
{
    Transaction transaction(db);
    const ResultSet r = db.queryNative(QStringLiteral("UPDATE %1 SET Value = Value - 1 WHERE Name = 'LastProvisional' "
                                                      "RETURNING Value")
                                           .arg(QLatin1String(schema::kMetaTable)));
    transaction.commit();
    if (r.rows.isEmpty())
        throw DbError(DbError::Code::Failed, QStringLiteral("The file holds no placeholder sequence."));
    return r.rows.first().value(0).toLongLong();
}

QStringList SqliteDialect::integrityProblems(Database &db) const
{
    // "ok" alone means the file is whole.
    QStringList problems;
    for (const auto &row : db.queryNative(QStringLiteral("PRAGMA integrity_check")).rows)
        problems << row.value(0).toString();
    if (problems == QStringList{QStringLiteral("ok")})
        return {};
    return problems;
}

QStringList SqliteDialect::compact(Database &db) const
{
    // VACUUM rewrites the pages through the rollback journal under an exclusive lock, with
    // this connection's key, so the copy is encrypted with the same password.
    db.executeNative(QStringLiteral("VACUUM"));
    return {};
}

// ---- PostgreSQL

namespace {

constexpr char kNoCase[] = "ll_nocase";
constexpr char kProvisional[] = "ll_provisional";
// Writers take turns on this lock, as on a file: what a save reads stays true until it commits.
constexpr char kWriterLock[] = "SELECT pg_advisory_xact_lock(7151)";

} // namespace

TranslatedSql PostgresDialect::translate(const QString &jetSql) const
{
    return translateJet(jetSql, true);
}

QString PostgresDialect::numberPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?')) {
            out += QStringLiteral("$%1").arg(++n);
        } else {
            out += c;
        }
    }
    return out;
}

QStringList PostgresDialect::createTable(const QString &table, const QVector<ColumnSpec> &columns) const
{
    QStringList cols;
    for (const ColumnSpec &c : columns) {
        const QString name = quoteName(c.name);
        if (c.key) {
            // BY DEFAULT: a key reserved ahead from the sequence is written with the row.
            cols << name + QStringLiteral(" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
            continue;
        }
        QString sql = name;
        switch (c.kind) {
        case Kind::Text:
            sql += QStringLiteral(" text COLLATE %1").arg(QLatin1String(kNoCase));
            break;
        case Kind::Long:
            sql += QStringLiteral(" integer");
            break;
        case Kind::Number:
            sql += QStringLiteral(" double precision");
            break;
        case Kind::Currency:
            sql += QStringLiteral(" numeric(19,4)");
            break;
        case Kind::YesNo:
            sql += QStringLiteral(" smallint NOT NULL CHECK (%1 IN (0, -1))").arg(name);
            break;
        case Kind::Date:
            sql += QStringLiteral(" date");
            break;
        }
        cols << sql + defaultClause(c);
    }
    QStringList out{QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(table), cols.join(QStringLiteral(", ")))};
    // A yes/no written as any non-zero value is stored as true (-1), before the check sees it.
    QString body;
    for (const ColumnSpec &c : columns)
        if (c.kind == Kind::YesNo)
            body += QStringLiteral("IF NEW.%1 NOT IN (0, -1) THEN NEW.%1 := -1; END IF; ").arg(quoteName(c.name));
    if (!body.isEmpty()) {
        const QString function = quoteName(QStringLiteral("ll_yesno_") + table);
        out << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2RETURN NEW; END $$")
                   .arg(function, body)
            << QStringLiteral("CREATE TRIGGER ll_yesno BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
                   .arg(quoteName(table), function);
    }
    return out;
}

QStringList PostgresDialect::createMeta(int version) const
{
    const QString meta = quoteName(QString::fromLatin1(schema::kMetaTable));
    // Text compares as the file engine's NOCASE does: letters without regard to case.
    return {QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 (provider = icu, locale = 'und-u-ks-level2', "
                           "deterministic = false)").arg(QLatin1String(kNoCase)),
            QStringLiteral("CREATE TABLE %1 (\"Name\" text PRIMARY KEY, \"Value\" bigint NOT NULL)").arg(meta),
            QStringLiteral("INSERT INTO %1 (\"Name\", \"Value\") VALUES ('SchemaVersion', %2)").arg(meta).arg(version),
            QStringLiteral("CREATE SEQUENCE %1 INCREMENT BY -1 MAXVALUE -1 START WITH -1").arg(QLatin1String(kProvisional))};
}

QString PostgresDialect::tableExistsSql() const
{
    return QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                          "AND table_name = $1");
}

QString PostgresDialect::storedVersionSql() const
{
    return QStringLiteral("SELECT \"Value\" FROM %1 WHERE \"Name\" = 'SchemaVersion'")
        .arg(quoteName(QString::fromLatin1(schema::kMetaTable)));
}

QString PostgresDialect::setVersionSql() const
{
    return QStringLiteral("UPDATE %1 SET \"Value\" = $1 WHERE \"Name\" = 'SchemaVersion'")
        .arg(quoteName(QString::fromLatin1(schema::kMetaTable)));
}

QStringList PostgresDialect::beginWriteSql() const
{
    // The transaction's number comes back as ll_xact: after a lost COMMIT the server can say
    // whether that transaction went through.
    return {QStringLiteral("BEGIN"), QStringLiteral("%1, pg_current_xact_id()::text AS ll_xact").arg(QLatin1String(kWriterLock))};
}

QString PostgresDialect::beginReadSql() const
{
    // The default isolation takes a new snapshot for every statement.
    return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

qint64 PostgresDialect::lastInsertedKey(Database &db, const QString &table, const QString &keyColumn) const
{
    return db.queryNative(QStringLiteral("SELECT currval(pg_get_serial_sequence($1, $2))"),
                          {quoteName(table), keyColumn})
        .rows.first().first().toLongLong();
}

qint64 PostgresDialect::reserveKey(Database &db, const QString &table, const QString &keyColumn) const
{
    // A sequence hands out each number once, outside any transaction. It is never set back
    // here: two users moving it at once could each hand out the same number. Rows written
    // with their keys given (a copied table) move it on through keysCopied().
    return db.queryNative(QStringLiteral("SELECT nextval(pg_get_serial_sequence($1, $2))"), {quoteName(table), keyColumn})
        .rows.first().first().toLongLong();
}

void PostgresDialect::keysCopied(Database &db, const QString &table, const QString &keyColumn) const
{
    db.queryNative(QStringLiteral("SELECT setval(s, coalesce(max(%1), 1), max(%1) IS NOT NULL) "
                                  "FROM pg_get_serial_sequence($1, $2) AS s, %2 GROUP BY s")
                       .arg(quoteName(keyColumn), quoteName(table)),
                   {quoteName(table), keyColumn});
}

qint64 PostgresDialect::reserveProvisionalNumber(Database &db) const
{
    return db.queryNative(QStringLiteral("SELECT nextval('%1')").arg(QLatin1String(kProvisional)))
        .rows.first().first().toLongLong();
}

QStringList PostgresDialect::integrityProblems(Database &db) const
{
    // The server keeps its own pages whole; what can go wrong here is a row outside its
    // kind, which the column types and checks refuse. A schema whose tables are not all
    // there is what counts as damage.
    QStringList problems;
    for (const QString &table : schema::tableNames())
        if (db.queryNative(tableExistsSql(), {table}).rows.first().first().toLongLong() == 0)
            problems << QStringLiteral("The table %1 is missing.").arg(table);
    return problems;
}

QStringList PostgresDialect::compact(Database &db) const
{
    // The program's tables only: the database may hold others', which are not its to touch.
    QStringList tables = schema::tableNames();
    tables << QString::fromLatin1(schema::kMetaTable);
    QStringList skipped;
    for (const QString &table : tables)
        skipped << db.executeNativeWarned(QStringLiteral("VACUUM (ANALYZE) %1").arg(quoteName(table)));
    return skipped;
}

} // namespace ll
