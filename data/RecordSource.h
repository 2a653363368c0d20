#pragma once

#include "Database.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace ll {

// A query bound to a window, named by its control name (dtaClient). It holds the rows of
// its last refresh and a current row; a window writes rows through it.
class RecordSource final : public QObject {
    Q_OBJECT
public:
    explicit RecordSource(const QString &name, QObject *parent = nullptr);
    ~RecordSource() override;

    void setDatabase(std::shared_ptr<Database> db);
    std::shared_ptr<Database> database() const { return m_db; }

    // Takes effect at the next refresh. `params` are bound to the "?" of the text in order.
    void setQuery(const QString &jetSql, const QVariantList &params = {})
    {
        m_query = jetSql;
        m_params = params;
    }
    QString query() const { return m_query; }
    QVariantList parameters() const { return m_params; }

    // For lists that can hold hundreds of thousands of rows: a refresh reads only the keys of
    // the rows, in the query's order, in one statement; the rows themselves are read a page
    // at a time as they are asked for, by key, and only the pages read lately are kept.
    // Applies to queries of one table ("SELECT * FROM Table ..."); cells() then holds nothing.
    void setReadAsShown(bool on) { m_readAsShown = on; }
    bool readsAsShown() const { return m_readAsShown; }

    // Runs the query again; the first row becomes current. Throws DbError.
    void refresh();
    // Shows no rows, as a query that returned none, without reading anything: what is shown
    // then is never left over from an earlier query.
    void clear();

    const QVector<Column> &columns() const { return m_columns; }
    int columnIndex(const QString &name) const;
    int rowCount() const { return m_paged ? int(m_rowIds.size()) : int(m_cells.rowCount()); }
    int currentRow() const { return m_current; }
    bool hasCurrent() const { return m_current >= 0 && m_current < rowCount(); }
    bool eof() const { return !hasCurrent(); }
    void setCurrentRow(int row); // -1 for none
    void moveFirst();
    void moveLast();
    void moveNext();

    // Makes current the first row whose column equals value exactly. No move when nothing
    // matches; returns whether a row matched.
    bool findFirst(const QString &column, const QVariant &value);

    // Values of the current row (or of the row being written between addNew/edit and
    // update). Null when there is no current row.
    QVariant value(const QString &column) const;
    // A value of any row; null outside the rows.
    QVariant value(int row, int column) const
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size())
            return {};
        return m_paged ? pagedValue(row, column) : m_cells.value(row, column);
    }
    // The rows shown, also readable in each column's own form.
    const CellTable &cells() const { return m_cells; }

    // Writing. addNew() begins a row whose automatic number is readable at once through
    // value(); update() stores it, together with what the store hooks set, in one short
    // transaction. A failing setValue() or update() throws and stores nothing; a row that
    // another user deleted in the meantime is DbError(Conflict), for update() and
    // deleteCurrent() alike. Rows are written and deleted by their table's key.
    void addNew();
    // What update() checks of an edited row before it writes: nothing, or that the row is
    // still as this source read it, so that another user's change in between (an import, a
    // save) is refused as DbError(Conflict) instead of being overwritten.
    enum class EditCheck { None, Unchanged };
    void edit(EditCheck check = EditCheck::None); // the current row; throws DbError(NoCurrentRow) without one
    void setValue(const QString &column, const QVariant &value);
    void update();
    void cancelUpdate();
    bool isWriting() const { return m_mode != Mode::Browse; }
    void deleteCurrent();

    // Runs a statement directly on the database file; shown at the next refresh.
    int execute(const QString &jetSql, const QVariantList &params = {});

    // Called by update() before the row is written, so that bound controls put their text
    // into their columns. Returns an id for removeStoreHook().
    int addStoreHook(std::function<void(RecordSource &)> hook);
    void removeStoreHook(int id);

    // Shows the stored values of the current row again in the bound controls.
    void resync() { emit currentChanged(m_current); }

signals:
    void aboutToRefresh();
    void refreshed();
    void currentChanged(int row);
    // A stored row shown again, a new row added at the end, a deleted row gone: a grid
    // follows these without a refresh.
    void rowChanged(int row);
    void rowsAboutToBeAdded(int first, int last);
    void rowsAdded();
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    // Rows read as they are shown could not be read; they show empty until the next refresh.
    void rowsUnreadable(const QString &message);

private:
    enum class Mode { Browse, Adding, Editing };
    void requireDatabase() const;
    void finishWrite();
    QVector<QVariant> rowValues(int row) const;
    void refreshKeys(const QString &table, const QString &key);

    // A page of rows read by key: the rows in the engine's order, and where each row of the
    // page is among them (-1 for a row another user deleted since the keys were read).
    struct Page {
        CellTable cells;
        std::vector<int> at;
        quint64 used = 0;
    };
    static constexpr int kPageRows = 128;
    static constexpr size_t kKeptPages = 64;
    QVariant pagedValue(int row, int column) const;
    const Page *page(int number) const;

    QString m_name;
    std::shared_ptr<Database> m_db;
    QString m_query;
    QVariantList m_params;
    QVector<Column> m_columns;
    // A refresh fills the spare table and swaps: a failed query leaves the rows shown. The
    // spare gives its memory back at once, as a long list would otherwise be held twice.
    CellTable m_cells;
    CellTable m_spare;
    QVector<qint64> m_rowIds; // the rows' keys when the query reads one table
    bool m_readAsShown = false;
    bool m_paged = false; // the rows shown are read as shown
    mutable std::unordered_map<int, Page> m_pages;
    mutable quint64 m_pageUse = 0;
    mutable bool m_toldUnreadable = false;
    QString m_table;
    QString m_key;
    int m_current = -1;

    Mode m_mode = Mode::Browse;
    QVector<QVariant> m_buffer; // display values of the row being written
    QVector<bool> m_dirty;
    QVector<QVariant> m_asRead; // the edited row as read, when update() checks it
    qint64 m_writeRowId = 0;
    std::vector<std::pair<int, std::function<void(RecordSource &)>>> m_hooks;
    int m_nextHookId = 1;
};

} // namespace ll
