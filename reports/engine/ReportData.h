#pragma once

#include "data/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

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

// A named set of rows with its columns, such as "Job", "JobLog" or "JLMat_Grouping".
struct RowSet {
    QString name;
    QStringList columns;
    QVector<Kind> kinds; // one per column
    QVector<ReportRow> rows;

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
