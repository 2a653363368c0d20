/*
 * Out-of-line parts of CellTable: emptying the table, reading a whole row, and changing rows after
 * a fill. Each of these goes through toCell, which packs one generic value into a cell. Texts and
 * other values are pushed onto side lists, and the cell keeps their index.
 */
#include "CellTable.h"

namespace ll {

void CellTable::reset(int width)
{
    m_width = width;
    // All three lists are cleared together, because text and other cells hold indices into m_texts
    // and m_others that only mean something for the cells that made them.
    m_cells.clear();
    m_texts.clear();
    m_others.clear();
}

QVector<QVariant> CellTable::row(qsizetype row) const
{
    QVector<QVariant> values(m_width);
    for (int c = 0; c < m_width; ++c)
        values[c] = value(row, c);
    return values;
}

CellTable::Cell CellTable::toCell(const QVariant &value)
{
    if (value.isNull())
        return {Type::Null, {0}};
    // Money is a user type, so it is tested before the switch on built-in type ids.
    if (value.typeId() == qMetaTypeId<Money>())
        return {Type::Money, {value.value<Money>().units()}};
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return {Type::Integer, {value.toLongLong()}};
    case QMetaType::Double: {
        Cell c{Type::Number, {0}};
        c.number = value.toDouble();
        return c;
    }
    case QMetaType::QDate:
        return {Type::Date, {value.toDate().toJulianDay()}};
    case QMetaType::QString:
        m_texts.push_back(value.toString());
        // The index of the text just pushed; with two texts already held, a third is stored as 2.
        return {Type::Text, {qint64(m_texts.size()) - 1}};
    default:
        m_others.push_back(value);
        return {Type::Other, {qint64(m_others.size()) - 1}};
    }
}

void CellTable::setRow(qsizetype row, const QVector<QVariant> &values)
{
    for (int c = 0; c < m_width; ++c)
        m_cells[size_t(row * m_width + c)] = toCell(values.value(c));
}

void CellTable::appendRow(const QVector<QVariant> &values)
{
    for (int c = 0; c < m_width; ++c)
        append(values.value(c));
}

void CellTable::removeRow(qsizetype row)
{
    const auto first = m_cells.begin() + row * m_width;
    m_cells.erase(first, first + m_width);
}

} // namespace ll
