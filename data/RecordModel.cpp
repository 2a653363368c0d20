#include "RecordModel.h"

namespace ll {

QString plainText(const QVariant &value, Kind kind, const QLocale &locale)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (kind) {
    case Kind::Date:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case Kind::Number:
    case Kind::Currency:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString formatValue(const QVariant &value, Kind kind, Format format, const QLocale &locale)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (format) {
    case Format::None:
        return plainText(value, kind, locale);
    case Format::ShortDate: {
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : parseDate(value.toString());
        return d.isValid() ? locale.toString(d, QLocale::ShortFormat) : value.toString();
    }
    case Format::Currency:
        return locale.toCurrencyString(value.toDouble());
    case Format::GeneralNumber:
        return locale.toString(value.toDouble(), 'g', 15);
    case Format::YesNo:
        return value.toDouble() != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    return value.toString();
}

RecordModel::RecordModel(RecordSource *source, QVector<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_source(source), m_columns(std::move(columns))
{
    connect(source, &RecordSource::aboutToRefresh, this, [this] {
        beginResetModel();
        m_resetting = true;
    });
    // refreshed() also follows a delete or a store, which come without aboutToRefresh().
    connect(source, &RecordSource::refreshed, this, [this] {
        if (!m_resetting)
            beginResetModel();
        m_resetting = false;
        endResetModel();
    });
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_source->rowCount();
}

int RecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const GridColumn &gc = m_columns.at(index.column());
    const int c = m_source->columnIndex(gc.column);
    if (c < 0)
        return {};
    if (role == Qt::DisplayRole)
        return formatValue(m_source->value(index.row(), c), m_source->columns().at(c).kind, gc.format);
    if (role == Qt::TextAlignmentRole) {
        const Kind kind = m_source->columns().at(c).kind;
        if (kind == Kind::Currency || kind == Kind::Number || kind == Kind::Long)
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace ll
