#include "Dialect.h"

#include "Schema.h"

#include <QVector>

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

} // namespace

TranslatedSql SqliteDialect::translate(const QString &jetSql) const
{
    const QVector<Token> t = tokenize(jetSql);
    TranslatedSql out;
    QString &sql = out.sql;
    sql.reserve(jetSql.size() + 16);
    for (int i = 0; i < t.size(); ++i) {
        const Token &tok = t.at(i);
        switch (tok.type) {
        case Tok::Space:
        case Tok::Number:
            sql += tok.text;
            break;
        case Tok::String:
            sql += quoteString(tok.text);
            break;
        case Tok::Name:
            sql += quoteName(tok.text);
            break;
        case Tok::Date: {
            const QDate d = parseQueryDate(tok.text.section(QLatin1Char(' '), 0, 0));
            // An unreadable literal stays a string, so it matches nothing instead of failing.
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
                sql += tok.text;
            } else {
                noteAggregate(t, i, out.resultKinds);
                sql += tok.text;
            }
            break;
        }
        }
    }
    return out;
}

} // namespace ll
