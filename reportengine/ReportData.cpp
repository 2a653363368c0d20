/*
 * Builds and reads the rows a report prints. A RowList maps its row indexes onto a table of cells
 * and child sets that several lists can share. It does this either as a run of table rows starting
 * at m_first or through a list of picked table rows, and it copies the table only when it must
 * change it. Readers go through at(), which turns a list row into a table row, and every reader
 * checks its index, answering null or empty outside the list. Every change first calls own(),
 * after which list row and table row are the same index.
 */
#include "reportengine/ReportData.h"

#include <algorithm>

namespace ll {

RowList RowList::fromCells(CellTable cells, int width)
{
    RowList list;
    list.m_table = std::make_shared<Table>();
    list.m_table->width = width;
    // A table of no columns counts no rows, whatever the cell table holds.
    list.m_count = width > 0 ? int(cells.rowCount()) : 0;
    list.m_table->cells = std::move(cells);
    return list;
}

RowList RowList::picked(const RowList &base, const std::vector<qint32> &rows)
{
    RowList list;
    // Not whole: the table also belongs to base, so the first change made through this list copies
    // it (see own()).
    list.m_whole = false;
    list.m_table = base.m_table;
    list.m_count = int(rows.size());
    if (rows.empty())
        return list;
    // A run of rows in order, as a relation's rows read in key order are, needs no list.
    bool run = true;
    // Indexes go through base.at(), so picks always name table rows, even when base is itself
    // picked, and a pick of a pick still shares the one table. Example: rows {3, 4, 5} of a base
    // whose run starts at table row 10 become the run from 13, while rows {5, 3} become picks {15,
    // 13}.
    for (size_t i = 1; run && i < rows.size(); ++i)
        run = base.at(rows[i]) == base.at(rows[i - 1]) + 1;
    if (run) {
        list.m_first = base.at(rows.front());
    } else {
        list.m_picks.reserve(rows.size());
        for (qint32 row : rows)
            list.m_picks.push_back(base.at(row));
    }
    return list;
}

QVariant RowList::value(int row, int column) const
{
    if (row < 0 || row >= m_count || column < 0 || column >= m_table->width)
        return {};
    return m_table->cells.value(at(row), column);
}

QVector<QVariant> RowList::values(int row) const
{
    if (row < 0 || row >= m_count || m_table->width == 0)
        return {};
    return m_table->cells.row(at(row));
}

void ChildSets::insert(const QString &name, std::shared_ptr<RowSet> set)
{
    for (Entry &entry : m_entries) {
        if (entry.first == name) {
            entry.second = std::move(set);
            return;
        }
    }
    m_entries.emplace_back(name, std::move(set));
}

std::shared_ptr<RowSet> ChildSets::find(const QString &name) const
{
    for (const Entry &entry : m_entries)
        if (entry.first == name)
            return entry.second;
    for (const Entry &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return nullptr;
}

RowSet *ChildSets::get(const QString &name) const
{
    for (const Entry &entry : m_entries)
        if (entry.first == name)
            return entry.second.get();
    for (const Entry &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second.get();
    return nullptr;
}

const std::shared_ptr<RowSet> *RowList::findChild(int tableRow, const QString &name) const
{
    // A column of the exact name with no set at that row does not end the search: the second pass
    // may still find a column whose name differs only in case.
    for (const ChildColumn &column : m_table->children)
        if (column.name == name && size_t(tableRow) < column.sets.size() && column.sets[size_t(tableRow)])
            return &column.sets[size_t(tableRow)];
    for (const ChildColumn &column : m_table->children)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0 && size_t(tableRow) < column.sets.size()
            && column.sets[size_t(tableRow)])
            return &column.sets[size_t(tableRow)];
    return nullptr;
}

void RowList::putChild(Table &table, int tableRow, const QString &name, std::shared_ptr<RowSet> set)
{
    // Columns are matched by exact name, and a new name adds a column. Its vector grows only up to
    // the highest row given a set, so rows past its end have none.
    auto column = std::find_if(table.children.begin(), table.children.end(),
                               [&name](const ChildColumn &c) { return c.name == name; });
    if (column == table.children.end()) {
        table.children.push_back({name, {}});
        column = table.children.end() - 1;
    }
    if (column->sets.size() <= size_t(tableRow))
        column->sets.resize(size_t(tableRow) + 1);
    column->sets[size_t(tableRow)] = std::move(set);
}

const RowSet *RowList::child(int row, const QString &name) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const std::shared_ptr<RowSet> *found = findChild(at(row), name);
    return found ? found->get() : nullptr;
}

std::shared_ptr<RowSet> RowList::sharedChild(int row, const QString &name) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const std::shared_ptr<RowSet> *found = findChild(at(row), name);
    return found ? *found : nullptr;
}

ChildSets RowList::children(int row) const
{
    ChildSets sets;
    if (row < 0 || row >= m_count)
        return sets;
    for (const ChildColumn &column : m_table->children)
        if (size_t(at(row)) < column.sets.size() && column.sets[size_t(at(row))])
            sets.insert(column.name, column.sets[size_t(at(row))]);
    return sets;
}

RowList::Table &RowList::own()
{
    // Only a whole list that is the sole holder of its table changes it in place. A picked list,
    // or a whole one whose table another list shares, copies first, so the other lists keep
    // showing what they showed.
    if (m_table && m_whole && m_table.use_count() == 1)
        return *m_table;
    // The copy holds just the shown rows, in list order, so list row r becomes table row r and
    // m_first can be 0. With no table yet (a default list), this makes an empty one.
    auto copy = std::make_shared<Table>();
    if (m_table) {
        const Table &from = *m_table;
        copy->width = from.width;
        copy->cells.reset(from.width);
        for (int r = 0; r < m_count; ++r)
            if (from.width > 0)
                copy->cells.appendRow(from.cells.row(at(r)));
        for (const ChildColumn &column : from.children) {
            ChildColumn mine{column.name, {}};
            for (int r = 0; r < m_count; ++r)
                if (size_t(at(r)) < column.sets.size() && column.sets[size_t(at(r))]) {
                    mine.sets.resize(size_t(r) + 1);
                    mine.sets[size_t(r)] = column.sets[size_t(at(r))];
                }
            copy->children.push_back(std::move(mine));
        }
    }
    m_table = std::move(copy);
    m_picks.clear();
    m_first = 0;
    m_whole = true;
    return *m_table;
}

void RowList::append(int width, const QVector<QVariant> &values, ChildSets children)
{
    Table &table = own();
    // The first row sets the width and drops any child columns. A list made by fromCells with
    // width 0 counts no rows, so it is reset here too.
    if (m_count == 0) {
        table.cells.reset(width);
        table.width = width;
        table.children.clear();
    }
    Q_ASSERT(width == table.width);
    if (table.width > 0)
        table.cells.appendRow(values);
    for (const ChildSets::Entry &entry : children.entries())
        putChild(table, m_count, entry.first, entry.second);
    ++m_count;
}

void RowList::setValue(int row, int column, const QVariant &value)
{
    // The bounds check comes before own(), so an index outside the list copies nothing; after
    // own(), row is also the table row.
    if (row < 0 || row >= m_count || column < 0 || column >= m_table->width)
        return;
    Table &table = own();
    QVector<QVariant> values = table.cells.row(row);
    values[column] = value;
    table.cells.setRow(row, values);
}

void RowList::setChild(int row, const QString &name, std::shared_ptr<RowSet> set)
{
    if (row < 0 || row >= m_count)
        return;
    putChild(own(), row, name, std::move(set));
}

} // namespace ll
