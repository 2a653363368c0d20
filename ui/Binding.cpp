/*
 * Ties widgets to the columns of a RecordSource's current record in both directions. Binder keeps
 * a list of widget and column pairs and writes the current values into the widgets whenever the
 * current record changes or a binding is added. It reads the values back through a store hook that
 * the source calls when it stores. fillComboList refills a combo box from one column, setupGrid
 * puts a source behind a read-only table and keeps the grid's selected row and the source's
 * current row in step, and HeaderClicks turns a header click into the clicked column's name.
 */
#include "Binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace ll {

namespace {

// A column the source does not hold takes its kind from Database::kindOfColumn by name, so
// formatting still has a kind to go by.
Kind kindOf(const RecordSource &source, const QString &column)
{
    const int c = source.columnIndex(column);
    return c < 0 ? Database::kindOfColumn(column) : source.columns().at(c).kind;
}

} // namespace

// Parented to the source, so the binder is deleted with it; the source keeps the store hook, which
// may outlive the binder, hence the QPointer check.
Binder::Binder(RecordSource *source) : QObject(source), m_source(source)
{
    connect(source, &RecordSource::currentChanged, this, &Binder::show);
    // A binder deleted before its source leaves a hook that does nothing.
    source->addStoreHook([self = QPointer<Binder>(this)](RecordSource &s) {
        if (self)
            self->store(s);
    });
}

// Each bind shows values at once, so the widget holds the current value straight away; show
// refreshes every entry, not only the new one.
void Binder::bind(QLineEdit *edit, const QString &column, Format format)
{
    m_entries.append({edit, column, format});
    show();
}

void Binder::bind(QLabel *label, const QString &column, Format format)
{
    m_entries.append({label, column, format});
    show();
}

void Binder::bind(QCheckBox *box, const QString &column)
{
    m_entries.append({box, column, Format::None});
    show();
}

void Binder::bind(QComboBox *combo, const QString &column)
{
    m_entries.append({combo, column, Format::None});
    show();
}

void Binder::bind(QDateEdit *date, const QString &column)
{
    m_entries.append({date, column, Format::None});
    show();
}

// The store hook stays registered, but with no entries it stores nothing.
void Binder::unbindAll()
{
    m_entries.clear();
}

void Binder::show()
{
    for (const Entry &e : std::as_const(m_entries)) {
        // Entries whose widget pointer is null are skipped, here and in store alike.
        if (!e.widget)
            continue;
        const QVariant v = m_source->value(e.column);
        const Kind kind = kindOf(*m_source, e.column);
        const QString text = e.format == Format::None ? plainText(v, kind) : formatValue(v, kind, e.format);
        if (auto *edit = qobject_cast<QLineEdit *>(e.widget)) {
            edit->setText(text); // raises textChanged, as the windows' enabling rules expect
        } else if (auto *label = qobject_cast<QLabel *>(e.widget)) {
            label->setText(text);
        } else if (auto *box = qobject_cast<QCheckBox *>(e.widget)) {
            // Null or zero clears the box and any other number ticks it, so the -1 that store
            // writes for a checked box reads back as checked.
            box->setChecked(!v.isNull() && v.toDouble() != 0);
        } else if (auto *combo = qobject_cast<QComboBox *>(e.widget)) {
            // When no item of a non-editable combo matches the text, findText gives -1, which
            // leaves nothing selected.
            if (combo->isEditable())
                combo->setEditText(text);
            else
                combo->setCurrentIndex(combo->findText(text));
        } else if (auto *date = qobject_cast<QDateEdit *>(e.widget)) {
            // A null or invalid date leaves the edit showing the date it already had.
            if (v.toDate().isValid())
                date->setDate(v.toDate());
        }
    }
}

void Binder::store(RecordSource &source)
{
    for (const Entry &e : std::as_const(m_entries)) {
        if (!e.widget)
            continue;
        QVariant v;
        if (auto *edit = qobject_cast<QLineEdit *>(e.widget))
            v = edit->text();
        else if (qobject_cast<QLabel *>(e.widget))
            continue; // labels only show
        else if (auto *box = qobject_cast<QCheckBox *>(e.widget))
            v = box->isChecked() ? -1 : 0;
        else if (auto *combo = qobject_cast<QComboBox *>(e.widget))
            v = combo->currentText();
        else if (auto *date = qobject_cast<QDateEdit *>(e.widget))
            v = date->date();
        // Writes each value under its bound column; checked boxes are stored as -1 and cleared
        // ones as 0.
        source.setValue(e.column, v);
    }
}

void fillComboList(QComboBox *combo, const RecordSource &source, const QString &column)
{
    // The current text is read before clear empties the list, so it can be put back afterwards; a
    // column the source lacks gives an empty list.
    const QString text = combo->currentText();
    const int c = source.columnIndex(column);
    QStringList items;
    if (c >= 0) {
        items.reserve(source.rowCount());
        // One item per row in row order, repeats included.
        for (int r = 0; r < source.rowCount(); ++r)
            items << plainText(source.value(r, c), source.columns().at(c).kind);
    }
    // The combo's signals stay blocked to the end of the function, so clearing, refilling and
    // restoring the text raise no change signals.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
}

RecordModel *setupGrid(QTableView *view, RecordSource *source, QVector<GridColumn> columns)
{
    auto *model = new RecordModel(source, std::move(columns), view);
    view->setModel(model);
    // A read-only grid that selects one whole row at a time; each row is one font line plus 8
    // pixels high.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    // One line per row, as a list reads best; a long text is elided, not wrapped.
    view->setWordWrap(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->setAlternatingRowColors(false);

    const auto select = [view, source] {
        QItemSelectionModel *selection = view->selectionModel();
        // Selection signals are blocked while the selection moves, so the handler below does not
        // send the row back to the source; because the view's own repaint is also held back, the
        // viewport is updated by hand.
        const QSignalBlocker blocker(selection);
        if (source->hasCurrent()) {
            const QModelIndex index = view->model()->index(source->currentRow(), 0);
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->scrollTo(index);
        } else {
            selection->clearSelection();
        }
        view->viewport()->update();
    };
    QObject::connect(source, &RecordSource::currentChanged, view, select);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, source,
                     [source](const QModelIndex &current) {
                         // A row change made by the user moves the source only when the row
                         // differs, so a change the source started does not set the same row
                         // again.
                         if (current.isValid() && current.row() != source->currentRow())
                             source->setCurrentRow(current.row());
                     });
    // Shows the source's current row, or no selection, as soon as the grid is set up.
    select();
    return model;
}

HeaderClicks::HeaderClicks(QTableView *view) : QObject(view)
{
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, view](int section) {
        auto *model = qobject_cast<RecordModel *>(view->model());
        // A click beyond the grid's columns, or on a view whose model is not a RecordModel, emits
        // nothing.
        if (model && section >= 0 && section < model->gridColumns().size())
            emit clicked(model->gridColumns().at(section).column);
    });
}

} // namespace ll
