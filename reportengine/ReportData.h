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
    const std::vector<Entry> &entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The rows of a set as a command read them, once: values kept in their own form in a cell
// table (a text that repeats down a column is held once), with the child sets of the rows
// that have any. A report lays out and paints from these rows only, so what it prints is
// what was read when it was laid out, whatever the database holds by then.
//
// A list may show some rows of another list (a group's members, the materials of one log
// entry): it then shares that list's values and child sets instead of copying them, and
// takes a copy of its own only when it is changed. A grouped report of a hundred thousand
// log entries thus holds its rows once.
//
// Values come out as fromStorage() hands them out: qint64, double, Money, QDate, QString,
// or null. Totals of a shaped command (TotHrs, TotMat, ...) are ordinary columns of the
// parent row; a total over no rows is null.
class RowList final {
public:
    RowList() = default;
    // The rows a query put into `cells` (see Database::queryInto), `width` columns each.
    static RowList fromCells(CellTable cells, int width);
    // The rows `rows` of `base` (indexes into it, in the order given), sharing its values
    // and child sets.
    static RowList picked(const RowList &base, const std::vector<qint32> &rows);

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
    // The child sets of one name, by row of the table; null where a row has none. Kept by
    // name rather than by row, as every row of a set names the same one or two.
    struct ChildColumn {
        QString name;
        std::vector<std::shared_ptr<RowSet>> sets;
    };
    struct Table {
        CellTable cells;
        int width = 0;
        std::vector<ChildColumn> children;
    };

    // The row of the table that row `row` of this list shows.
    int at(int row) const { return m_picks.empty() ? m_first + row : m_picks[size_t(row)]; }
    // The table, made this list's own before a change.
    Table &own();
    // The child set of table row `tableRow` named `name`, as child() finds it.
    const std::shared_ptr<RowSet> *findChild(int tableRow, const QString &name) const;
    static void putChild(Table &table, int tableRow, const QString &name, std::shared_ptr<RowSet> set);

    std::shared_ptr<Table> m_table;
    std::vector<qint32> m_picks; // the rows shown, when not a run of them from m_first
    int m_first = 0;
    int m_count = 0;
    bool m_whole = true; // shows its whole table, which it may extend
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
