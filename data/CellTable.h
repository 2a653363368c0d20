#pragma once

#include "Money.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

namespace ll {

// The values of a query's rows, row after row, each kept in its own form rather than as a
// generic value per cell: a refresh of many rows writes plain numbers, and a text that
// repeats down a column is held once. Values come out as fromStorage() hands them out.
class CellTable final {
public:
    // Empties the table for rows of `width` columns; the memory is kept for the next fill.
    void reset(int width);
    qsizetype rowCount() const { return m_width > 0 ? qsizetype(m_cells.size()) / m_width : 0; }

    QVariant value(qsizetype row, int column) const { return toVariant(cell(row, column)); }
    bool isNull(qsizetype row, int column) const { return cell(row, column).type == Type::Null; }
    // Reads in a column's own form, without a generic value: a whole number (Long, Yes/No),
    // a number (Number), an amount (Currency), a date, a text. A cell of another form gives
    // zero, an invalid date or an empty text.
    qint64 integer(qsizetype row, int column) const
    {
        const Cell &c = cell(row, column);
        return c.type == Type::Integer ? c.integer : 0;
    }
    double number(qsizetype row, int column) const
    {
        const Cell &c = cell(row, column);
        return c.type == Type::Number ? c.number : c.type == Type::Integer ? double(c.integer) : 0.0;
    }
    Money money(qsizetype row, int column) const
    {
        const Cell &c = cell(row, column);
        return c.type == Type::Money ? Money::fromUnits(c.integer) : Money();
    }
    QDate date(qsizetype row, int column) const
    {
        const Cell &c = cell(row, column);
        return c.type == Type::Date ? QDate::fromJulianDay(c.integer) : QDate();
    }
    const QString &text(qsizetype row, int column) const
    {
        static const QString none;
        const Cell &c = cell(row, column);
        return c.type == Type::Text ? m_texts[size_t(c.integer)] : none;
    }
    QVector<QVariant> row(qsizetype row) const;

    // Filling, a cell at a time, row after row.
    void appendNull() { m_cells.push_back({Type::Null, {0}}); }
    void appendInteger(qint64 v) { m_cells.push_back({Type::Integer, {v}}); }
    void appendNumber(double v)
    {
        Cell c{Type::Number, {0}};
        c.number = v;
        m_cells.push_back(c);
    }
    void appendMoney(qint64 units) { m_cells.push_back({Type::Money, {units}}); }
    void appendDate(QDate d) { m_cells.push_back({Type::Date, {d.toJulianDay()}}); }
    // A new text, whose number appendTextAgain() takes to append it again.
    qint64 appendText(QString text)
    {
        m_texts.push_back(std::move(text));
        const qint64 number = qint64(m_texts.size()) - 1;
        appendTextAgain(number);
        return number;
    }
    void appendTextAgain(qint64 number) { m_cells.push_back({Type::Text, {number}}); }
    void append(const QVariant &value) { m_cells.push_back(toCell(value)); } // any value, kept by its type

    // Rows changed after a fill (a stored row shown again, a new row, a deleted row).
    void setRow(qsizetype row, const QVector<QVariant> &values);
    void appendRow(const QVector<QVariant> &values);
    void removeRow(qsizetype row);

private:
    enum class Type : quint8 { Null, Integer, Number, Money, Date, Text, Other };
    // Packed: nine bytes a cell rather than sixteen, as a table may hold millions of them.
#pragma pack(push, 1)
    struct Cell {
        Type type;
        union {
            qint64 integer; // also a date's day number, a text's or other value's number
            double number;
        };
    };
#pragma pack(pop)
    static_assert(sizeof(Cell) == 9);
    const Cell &cell(qsizetype row, int column) const
    {
        Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < m_width);
        return m_cells[size_t(row * m_width + column)];
    }
    Cell toCell(const QVariant &value);
    QVariant toVariant(const Cell &c) const
    {
        switch (c.type) {
        case Type::Null:
            return {};
        case Type::Integer:
            return QVariant(c.integer);
        case Type::Number:
            return QVariant(c.number);
        case Type::Money:
            return QVariant::fromValue(Money::fromUnits(c.integer));
        case Type::Date:
            return QVariant(QDate::fromJulianDay(c.integer));
        case Type::Text:
            return QVariant(m_texts[size_t(c.integer)]);
        case Type::Other:
            break;
        }
        return m_others[size_t(c.integer)];
    }

    int m_width = 0;
    std::vector<Cell> m_cells;
    std::vector<QString> m_texts;
    std::vector<QVariant> m_others; // values of no kind of their own, such as blobs
};

} // namespace ll
