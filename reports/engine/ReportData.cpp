/*
 * Implements RowList, a table of cells of one width with optional named child row sets per row,
 * and ChildSets, an ordered list of name-to-set pairs. Reads are bounds-checked: outside the rows
 * held, they return an empty value or vector, a null pointer or an empty ChildSets. m_children
 * grows only when needed. It stays empty until some row gets a child, then is padded up to the row
 * count.
 */
#include "reports/engine/ReportData.h"

namespace ll {

RowList RowList::fromCells(CellTable cells, int width)
{
    RowList list;
    list.m_width = width;
    // A width of 0 gives no rows, whatever the table holds.
    list.m_count = width > 0 ? int(cells.rowCount()) : 0;
    list.m_cells = std::move(cells);
    return list;
}

QVariant RowList::value(int row, int column) const
{
    if (row < 0 || row >= m_count || column < 0 || column >= m_width)
        return {};
    return m_cells.value(row, column);
}

QVector<QVariant> RowList::values(int row) const
{
    if (row < 0 || row >= m_count || m_width == 0)
        return {};
    return m_cells.row(row);
}

void ChildSets::insert(const QString &name, std::shared_ptr<RowSet> set)
{
    // Names are matched exactly here, so "Tasks" and "tasks" stay two separate entries, kept in
    // insertion order.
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
    // The case-insensitive pass runs only when no exact match exists, and the earliest inserted
    // variant wins.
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

const RowSet *RowList::child(int row, const QString &name) const
{
    // Rows beyond the size of m_children have no children, because it grows only when needed.
    if (row < 0 || row >= m_children.size())
        return nullptr;
    return m_children.at(row).get(name);
}

std::shared_ptr<RowSet> RowList::sharedChild(int row, const QString &name) const
{
    if (row < 0 || row >= m_children.size())
        return nullptr;
    return m_children.at(row).find(name);
}

ChildSets RowList::children(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : ChildSets();
}

void RowList::append(int width, const QVector<QVariant> &values, ChildSets children)
{
    // The first row fixes the width and resets the cells; every later row must have the same
    // width.
    if (m_count == 0) {
        m_cells.reset(width);
        m_width = width;
    }
    Q_ASSERT(width == m_width);
    // With width 0, only the count and the children advance.
    if (m_width > 0)
        m_cells.appendRow(values);
    // Once any row has children, each append pads m_children and then appends, so its index
    // matches the row. For example, if rows 0 to 2 have no children and row 3 gets some,
    // m_children is padded to 3 empty entries and row 3's set goes at index 3.
    if (!children.isEmpty() || !m_children.isEmpty()) {
        m_children.resize(m_count);
        m_children.append(std::move(children));
    }
    ++m_count;
}

void RowList::setValue(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_count || column < 0 || column >= m_width)
        return;
    // The whole row is copied out, changed in one column and written back.
    QVector<QVariant> values = m_cells.row(row);
    values[column] = value;
    m_cells.setRow(row, values);
}

void RowList::setChild(int row, const QString &name, std::shared_ptr<RowSet> set)
{
    if (row < 0 || row >= m_count)
        return;
    // The padding keeps each index of m_children aligned with its row.
    if (m_children.size() < m_count)
        m_children.resize(m_count);
    m_children[row].insert(name, std::move(set));
}

} // namespace ll
