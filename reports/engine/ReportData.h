#pragma once

#include "data/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <functional>
#include <memory>

namespace ll {

struct RowSet;

// One row of a report command's result: its column values and its named child sets
// (a shaped command's APPEND and COMPUTE levels). Totals of a shaped command (TotHrs,
// TotMat, ...) are ordinary columns of the parent row; a total over no rows is null.
struct ReportRow {
    QVector<QVariant> values; // as fromStorage() hands them out: qint64, double, QDate, QString
    QHash<QString, std::shared_ptr<RowSet>> children;
};

// The rows of a set: either all held (shaped commands, sets built by hand) or read from
// the database a window at a time (table and SQL commands), so that a long listing never
// holds all its rows. Reading is the same either way; only held rows can be changed.
//
// A reference handed out by at() of windowed rows stays valid until rows of two other
// windows have been read.
class RowList final {
public:
    // Reads `count` rows starting at row `first`, in the command's order. Throws
    // ll::DbError when the rows cannot be read.
    using Fetch = std::function<QVector<QVector<QVariant>>(qint64 first, int count)>;

    RowList() = default;
    // `size` rows read `window` at a time through `fetch`; `firstWindow` (the rows from 0
    // on, already read) may be empty.
    static RowList windowed(int size, int window, Fetch fetch, QVector<QVector<QVariant>> firstWindow = {});

    bool isWindowed() const { return m_windows != nullptr; }
    int size() const;
    bool isEmpty() const { return size() == 0; }
    const ReportRow &at(int index) const;
    const ReportRow &operator[](int index) const { return at(index); }
    const ReportRow &first() const { return at(0); }
    const ReportRow &last() const { return at(size() - 1); }

    // Held rows only; windowed rows throw std::logic_error.
    ReportRow &operator[](int index);
    void reserve(int count) { held().reserve(count); }
    void push_back(ReportRow row) { held().push_back(std::move(row)); }
    void append(ReportRow row) { held().push_back(std::move(row)); }
    QVector<ReportRow>::iterator begin() { return held().begin(); }
    QVector<ReportRow>::iterator end() { return held().end(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ReportRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const ReportRow *;
        using reference = const ReportRow &;
        const_iterator() = default;
        const_iterator(const RowList *list, int index) : m_list(list), m_index(index) {}
        reference operator*() const { return m_list->at(m_index); }
        pointer operator->() const { return &m_list->at(m_index); }
        const_iterator &operator++() { ++m_index; return *this; }
        const_iterator operator++(int) { const_iterator before = *this; ++m_index; return before; }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }
    private:
        const RowList *m_list = nullptr;
        int m_index = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Windowed rows: how many are held now and how many reads have been made, so that the
    // bound on memory can be checked. Held rows report their count and no reads.
    int rowsHeld() const;
    int reads() const;

private:
    static constexpr int kWindowsKept = 2;
    struct Window {
        int first = -1; // index of its first row; -1 when unused
        QVector<ReportRow> rows;
        quint64 lastUse = 0;
    };
    struct Windows {
        int size = 0;
        int window = 256;
        Fetch fetch;
        std::array<Window, kWindowsKept> kept;
        quint64 clock = 0;
        int reads = 0;
    };

    QVector<ReportRow> &held();

    QVector<ReportRow> m_rows;
    std::shared_ptr<Windows> m_windows; // shared by copies: one cache per result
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
    QVariant value(int row, const QString &columnName) const
    {
        const int c = column(columnName);
        return c < 0 || row < 0 || row >= rows.size() ? QVariant() : rows.at(row).values.value(c);
    }
};

} // namespace ll
