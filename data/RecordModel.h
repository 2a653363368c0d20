#pragma once

#include "RecordSource.h"

#include <QAbstractTableModel>
#include <QLocale>

namespace ll {

// Display formats of grid columns.
enum class Format { None, ShortDate, Currency, GeneralNumber, YesNo };

struct GridColumn {
    QString caption;
    QString column;
    Format format = Format::None;
};

// Formats one value for a grid cell or a bound control.
QString formatValue(const QVariant &value, Kind kind, Format format, const QLocale &locale = QLocale());
// The plain text of a value, as a bound text box shows it.
QString plainText(const QVariant &value, Kind kind, const QLocale &locale = QLocale());

// A read-only table model over a record source; it follows every refresh.
class RecordModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    RecordModel(RecordSource *source, QVector<GridColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    RecordSource *source() const { return m_source; }
    const QVector<GridColumn> &gridColumns() const { return m_columns; }

private:
    RecordSource *m_source;
    QVector<GridColumn> m_columns;
    bool m_resetting = false;
};

} // namespace ll
