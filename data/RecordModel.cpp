/*
 * Turns record-source values into display text and shows a record source as a read-only Qt table
 * model. plainText and formatValue map a value and its column kind or grid format to text. Money
 * values take an exact path before any conversion to double. The constructor relays the source's
 * refresh and row signals into Qt's begin/end notifications, and data() formats each cell through
 * formatValue.
 */
#include "RecordModel.h"

namespace ll {

QString plainText(const QVariant &value, Kind kind, const QLocale &locale)
{
    if (value.isNull() || !value.isValid())
        return {};
    // A Money is read exactly from its units before the kind is looked at, so a currency value
    // never passes through a double here.
    if (value.typeId() == qMetaTypeId<Money>())
        return value.value<Money>().toPlainText();
    switch (kind) {
    case Kind::Date:
        return shortDateText(value.toDate(), locale);
    case Kind::Number:
    case Kind::Currency:
        // 15 significant digits, so 0.1 shows as "0.1" rather than the double's full expansion.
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
        // Text dates are parsed in the locale; one that fails to parse is shown as stored.
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : parseDate(value.toString(), locale);
        return d.isValid() ? shortDateText(d, locale) : value.toString();
    }
    case Format::Currency: {
        if (value.typeId() == qMetaTypeId<Money>())
            return value.value<Money>().toCurrencyText(locale);
        // A plain number is rounded once at the fourth decimal; one outside Money's range, such as
        // infinity, falls back to its raw text.
        const auto amount = Money::fromDouble(value.toDouble());
        return amount ? amount->toCurrencyText(locale) : value.toString();
    }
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
    // When the source warns first, the reset begins here and m_resetting keeps the refreshed
    // handler from beginning a second one.
    connect(source, &RecordSource::aboutToRefresh, this, [this] {
        beginResetModel();
        m_resetting = true;
    });
    // A refresh with no warning before it opens and closes the reset here at once.
    connect(source, &RecordSource::refreshed, this, [this] {
        if (!m_resetting)
            beginResetModel();
        m_resetting = false;
        endResetModel();
    });
    connect(source, &RecordSource::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(source, &RecordSource::rowsAboutToBeAdded, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &RecordSource::rowsAdded, this, [this] { endInsertRows(); });
    connect(source, &RecordSource::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(source, &RecordSource::rowsRemoved, this, [this] { endRemoveRows(); });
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
    // Grid columns name source columns and are looked up on every call; a name the source lacks
    // gives an empty cell.
    const int c = m_source->columnIndex(gc.column);
    if (c < 0)
        return {};
    if (role == Qt::DisplayRole)
        return formatValue(m_source->value(index.row(), c), m_source->columns().at(c).kind, gc.format);
    if (role == Qt::TextAlignmentRole) {
        const Kind kind = m_source->columns().at(c).kind;
        // Number-like kinds are right-aligned; other kinds keep the view's default.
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
