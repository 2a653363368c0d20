#pragma once

#include "Value.h"

#include <QHash>
#include <QString>

#include <memory>

namespace ll {

// A query text ready for one engine, with the kinds of result columns the engine cannot
// tell by itself (aggregates such as SUM (Sub_Total) AS SubT keep their column's kind).
struct TranslatedSql {
    QString sql;
    QHash<QString, Kind> resultKinds; // lower-case result column name -> kind
};

// Turns the query dialect the windows are written in into an engine's own. Every
// difference between engines lives in this family.
class Dialect {
public:
    virtual ~Dialect() = default;
    virtual TranslatedSql translate(const QString &jetSql) const = 0;
};

// Jet to SQLite: #m-d-yyyy# dates, True/False, "Delete * FROM", "quoted" strings,
// `backquoted` and [bracketed] names, DISTINCTROW. Works on tokens, so the inside of a
// quoted string is never rewritten.
class SqliteDialect final : public Dialect {
public:
    TranslatedSql translate(const QString &jetSql) const override;
};

} // namespace ll
