#pragma once

#include "data/CellTable.h"
#include "data/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace ll {

struct RowSet;

// The named child sets of one row: a shaped command's APPEND and COMPUTE levels. A row
// names one or two, so they are a short list: a hash table per row would weigh more than
// the rows themselves in a report of a hundred thousand log entries.
class ChildSets final {
public:
    using Entry = std::pair<QString, std::shared_ptr<RowSet>>;

    ChildSets() = default;
    ChildSets(std::initializer_list<Entry> entries) : m_entries(entries) {}

    bool isEmpty() const { return m_entries.empty(); }
    // Replaces the set of that name, if any.
    void insert(const QString &name, std::shared_ptr<RowSet> set);
    // The set of that name: exact name first, then without regard to case; null if none.
    std::shared_ptr<RowSet> find(const QString &name) const;
    RowSet *get(const QString &name) const;

private:
    std::vector<Entry> m_entries;
};

// The rows of a set as a command read them, once: values kept in their own form in a cell
// table (a text that repeats down a column is held once), with the child sets of the rows
// that have any. A report lays out and paints from these rows only, so what it prints is
// what was read when it was laid out, whatever the database holds by then.
//
// Values come out as fromStorage() hands them out: qint64, double, Money, QDate, QString,
// or null. Totals of a shaped command (TotHrs, TotMat, ...) are ordinary columns of the
// parent row; a total over no rows is null.
class RowList final {
public:
    RowList() = default;
    // The rows a query put into `cells` (see Database::queryInto), `width` columns each.
    static RowList fromCells(CellTable cells, int width);

    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // Null for a row or column outside the set.
    QVariant value(int row, int column) const;
    QVector<QVariant> values(int row) const;
    // The child set of `row` named `name` (exact name first, then without regard to case);
    // null when it has none.
    const RowSet *child(int row, const QString &name) const;
    std::shared_ptr<RowSet> sharedChild(int row, const QString &name) const;
    ChildSets children(int row) const;

    // Building a set: rows of `width` values, in order.
    void append(int width, const QVector<QVariant> &values, ChildSets children = {});
    void setValue(int row, int column, const QVariant &value);
    void setChild(int row, const QString &name, std::shared_ptr<RowSet> set);

private:
    CellTable m_cells;
    int m_width = 0;
    int m_count = 0;
    QVector<ChildSets> m_children; // empty while no row has a child set
};

// A named set of rows with its columns, such as "Job", "JobLog" or "JLMat_Grouping".
struct RowSet {
    QString name;
    QStringList columns;
    QVector<Kind> kinds; // one per column
    RowList rows;

    int column(const QString &columnName) const // case-insensitive, -1 when absent
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).compare(columnName, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QVariant value(int row, const QString &columnName) const { return rows.value(row, column(columnName)); }
    // Appends a row, its values in the order of the columns.
    void append(const QVector<QVariant> &values, ChildSets children = {})
    {
        rows.append(int(columns.size()), values, std::move(children));
    }
};

} // namespace ll
