#pragma once

#include "data/RecordModel.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;

namespace ll {

// Binds controls to columns of a record source's current row: they show its values on
// every current-row change (raising their own change signals) and write their text back
// when the row is stored. Unbinding leaves the controls as they are. The binder is owned by
// its source, so it never outlives it.
class Binder final : public QObject {
    Q_OBJECT
public:
    explicit Binder(RecordSource *source);

    void bind(QLineEdit *edit, const QString &column, Format format = Format::None);
    void bind(QLabel *label, const QString &column, Format format = Format::None);
    void bind(QCheckBox *box, const QString &column);
    void bind(QComboBox *combo, const QString &column); // the combo's text
    void bind(QDateEdit *date, const QString &column);
    void unbindAll();
    // Puts the current row's values into the controls again.
    void show();

private:
    struct Entry {
        QPointer<QWidget> widget;
        QString column;
        Format format;
    };
    void store(RecordSource &source);

    RecordSource *m_source; // the parent
    QVector<Entry> m_entries;
};

// Fills a combo box's list from one column of all rows of a record source (its text stays).
void fillComboList(QComboBox *combo, const RecordSource &source, const QString &column);

// Makes a QTableView a read-only grid over the source: whole-row selection, the selected
// row is the source's current row (both ways). Returns the model it set.
RecordModel *setupGrid(QTableView *view, RecordSource *source, QVector<GridColumn> columns);

// Emits the bound column name of a clicked header of a grid made by setupGrid.
class HeaderClicks final : public QObject {
    Q_OBJECT
public:
    explicit HeaderClicks(QTableView *view);
signals:
    void clicked(const QString &column);
};

} // namespace ll
