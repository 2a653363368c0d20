/*
 * Runs a query for a window and keeps its rows in one of two ways: all in memory, or, for
 * one-table queries read as shown, as a list of keys with pages of rows fetched by key when they
 * are asked for. refresh() chooses the way and resets the rows, columns, pages and current row,
 * and value() and rowValues() read through whichever way was chosen. addNew() or edit() fill a
 * write buffer, which setValue() changes and update() stores in one transaction after running the
 * store hooks, then shows the row as read back. Moving, refreshing, deleting or starting another
 * write first drops any pending write.
 */
#include "RecordSource.h"

#include "Schema.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>

namespace ll {

namespace {

// "SELECT * FROM Table ..." reads one table: its rows can be written back by their key.
QString singleTable(const QString &query)
{
    // A leading SELECT * FROM with one plain or quoted name is matched, then a join or comma list
    // that comes before any WHERE or ORDER is refused. "SELECT * FROM [Clients] WHERE Id IN (1,
    // 2)" gives Clients, because its comma follows WHERE, while "SELECT * FROM A, B" gives empty.
    static const QRegularExpression re(QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+[`\\[]?(\\w+)[`\\]]?(\\s|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(query);
    if (!m.hasMatch())
        return {};
    const QString rest = query.mid(m.capturedEnd(1));
    static const QRegularExpression join(QStringLiteral("\\bJOIN\\b|,"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression clause(QStringLiteral("\\bWHERE\\b|\\bORDER\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Only the text before WHERE or ORDER is searched, so a comma in a condition or a sort list is
    // not taken for a second table.
    const int where = rest.indexOf(clause);
    if (join.match(where < 0 ? rest : rest.left(where)).hasMatch())
        return {};
    return m.captured(1);
}

} // namespace

RecordSource::RecordSource(const QString &name, QObject *parent) : QObject(parent), m_name(name)
{
    // The name is also the QObject name, so the source can be found by it among its parent's
    // children.
    setObjectName(name);
}

RecordSource::~RecordSource() = default;

void RecordSource::setDatabase(std::shared_ptr<Database> db)
{
    // A buffered write is dropped before the database changes, so update() cannot store a row
    // begun against the old database in the new one.
    cancelUpdate();
    m_db = std::move(db);
}

void RecordSource::requireDatabase() const
{
    if (!m_db)
        throw DbError(DbError::Code::Failed, QStringLiteral("%1 has no database.").arg(m_name));
}

int RecordSource::columnIndex(const QString &name) const
{
    // The match ignores letter case, the first matching column wins, and -1 means there is no such
    // column.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordSource::refresh()
{
    requireDatabase();
    // Refusing first when there is no database leaves everything as it was; a pending write is
    // then dropped, because the rows it came from are about to be replaced.
    cancelUpdate();
    QString table = singleTable(m_query);
    const QString key = schema::keyOf(table);
    // The schema gives no key for this table, so rows cannot be written back by key: its query is
    // handled like any other, with m_table empty, and every write is refused.
    if (key.isEmpty())
        table.clear();
    // The schema's own spelling: a server minds the letter case of a quoted name.
    for (const QString &name : schema::tableNames())
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            table = name;
    static const QRegularExpression star(QStringLiteral("^\\s*SELECT\\s+\\*"), QRegularExpression::CaseInsensitiveOption);
    if (m_readAsShown && !table.isEmpty()) {
        // The keys in the query's order, read in one statement, are the one view of the
        // result that this refresh takes; rows follow by key as they are shown.
        QString keys = m_query;
        // "SELECT * FROM Clients ORDER BY Name" becomes a select of only the key under the row id
        // column name, FROM Clients ORDER BY Name, so just the keys are read, in the query's
        // order.
        keys.replace(star, QStringLiteral("SELECT %1 AS %2").arg(key, QLatin1String(kRowIdColumn)));
        CellTable none;
        // The statement runs before aboutToRefresh, so a failing query throws and leaves the rows,
        // columns and pages shown unchanged.
        ResultSet result = m_db->queryInto(none, keys, m_params);
        emit aboutToRefresh();
        m_table = table;
        m_key = key;
        m_rowIds = std::move(result.rowIds);
        m_columns.clear();
        // No cell is read in this mode, so the columns come from the schema, each marked as
        // belonging to the table.
        for (const QString &name : schema::columnsOf(table))
            m_columns.append({name, schema::kindOf(name), table});
        m_cells = CellTable();
        m_spare = CellTable();
        m_pages.clear();
        m_paged = true;
        // Resetting the flag lets a failure to read the pages of this new result be reported once
        // more.
        m_toldUnreadable = false;
        m_current = rowCount() == 0 ? -1 : 0;
        emit refreshed();
        emit currentChanged(m_current);
        return;
    }
    ResultSet result;
    if (!table.isEmpty()) {
        QString withId = m_query;
        // The key is put in front of every column under the row id column name, so the result
        // carries each row's key beside its cells; any other query runs as written.
        withId.replace(star, QStringLiteral("SELECT %1 AS %2, *").arg(key, QLatin1String(kRowIdColumn)));
        result = m_db->queryInto(m_spare, withId, m_params);
    } else {
        result = m_db->queryInto(m_spare, m_query, m_params);
    }
    // Only a query that ran replaces the rows shown.
    emit aboutToRefresh();
    m_table = table;
    m_key = key;
    m_rowIds = std::move(result.rowIds);
    m_columns = std::move(result.columns);
    // The new rows come in by swap, and the spare is emptied at once so the old rows' memory is
    // not held until the next refresh.
    std::swap(m_cells, m_spare);
    m_spare = CellTable();
    m_pages.clear();
    m_paged = false;
    // The first row becomes current, or -1 when the query returned no rows.
    m_current = rowCount() == 0 ? -1 : 0;
    emit refreshed();
    emit currentChanged(m_current);
}

void RecordSource::clear()
{
    cancelUpdate();
    emit aboutToRefresh();
    m_rowIds.clear();
    // Columns are kept and the cells are reset to their count, so a grid keeps its headers;
    // rowCount() is 0 in either mode, because the cells and the keys are both emptied.
    m_cells.reset(int(m_columns.size()));
    m_pages.clear();
    m_current = -1;
    emit refreshed();
    emit currentChanged(m_current);
}

void RecordSource::setCurrentRow(int row)
{
    // Anything outside 0 to rowCount() - 1 becomes -1, meaning no current row; setCurrentRow(5)
    // with 5 rows gives -1.
    if (row < -1 || row >= rowCount())
        row = -1;
    // Moving abandons an unstored addNew() or edit(). currentChanged is emitted even for the same
    // row, so bound controls show the stored values again.
    if (isWriting())
        cancelUpdate();
    m_current = row;
    emit currentChanged(m_current);
}

void RecordSource::moveFirst()
{
    setCurrentRow(rowCount() > 0 ? 0 : -1);
}

void RecordSource::moveLast()
{
    // With no rows this asks for -1, so no row is current.
    setCurrentRow(rowCount() - 1);
}

void RecordSource::moveNext()
{
    // Past the last row no row is current, which eof() reports; from -1 the move goes to row 0
    // when there are rows.
    setCurrentRow(m_current + 1 < rowCount() ? m_current + 1 : -1);
}

bool RecordSource::findFirst(const QString &column, const QVariant &value)
{
    const int c = columnIndex(column);
    if (c < 0)
        return false;
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant v = this->value(r, c);
        // Values are compared as text when either side is a string, so "12" finds the number 12,
        // but a null cell never matches; otherwise the two variants must be equal. In
        // read-as-shown mode each cell read can fetch a page, so a search with no match reads
        // every page.
        const bool same = v.typeId() == QMetaType::QString || value.typeId() == QMetaType::QString
            ? (!v.isNull() && v.toString() == value.toString())
            : v == value;
        if (same) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

QVariant RecordSource::value(const QString &column) const
{
    const int c = columnIndex(column);
    if (c < 0)
        return {};
    // While a row is being written its buffer answers, including values set but not yet stored and
    // the key reserved for a new row.
    if (isWriting())
        return m_buffer.at(c);
    return hasCurrent() ? value(m_current, c) : QVariant();
}

QVector<QVariant> RecordSource::rowValues(int row) const
{
    // Rows held in memory are copied in one piece; paged rows are gathered a cell at a time
    // through page(), which finds the same page after the first read.
    if (!m_paged)
        return m_cells.row(row);
    QVector<QVariant> values(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        values[c] = value(row, c);
    return values;
}

QVariant RecordSource::pagedValue(int row, int column) const
{
    // Row 300 lies on page 2 (300 / 128) at place 44 (300 % 128); a place holding -1 reads as
    // null.
    const Page *p = page(row / kPageRows);
    const int at = p->at[size_t(row % kPageRows)];
    return at < 0 ? QVariant() : p->cells.value(at, column);
}

// Returns the page with the given number, reading it on first use; the pointer is to be used at
// once, because a later call may evict that page.
const RecordSource::Page *RecordSource::page(int number) const
{
    auto found = m_pages.find(number);
    if (found == m_pages.end()) {
        // When 64 pages are kept, the one with the lowest use stamp, that is the least lately
        // used, is dropped before another is read.
        if (m_pages.size() >= kKeptPages) {
            auto oldest = m_pages.begin();
            for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
                if (it->second.used < oldest->second.used)
                    oldest = it;
            m_pages.erase(oldest);
        }
        const int first = number * kPageRows;
        // The last page may be short: with 300 rows, page 2 covers rows 256 to 299.
        const int last = qMin(rowCount(), first + kPageRows);
        QVariantList keys;
        for (int r = first; r < last; ++r)
            keys << m_rowIds.at(r);
        Page read;
        // Every place starts at -1, so a row missing from the result, or a whole page whose read
        // fails, reads as null.
        read.at.assign(size_t(last - first), -1);
        try {
            const ResultSet result = m_db->queryInto(
                read.cells,
                QStringLiteral("SELECT %1 AS %2, * FROM %3 WHERE %1 IN (%4)")
                    .arg(m_key, QLatin1String(kRowIdColumn), m_table,
                         QStringList(int(keys.size()), QStringLiteral("?")).join(QStringLiteral(", "))),
                keys);
            // The engine may return the rows in any order, so each returned key is mapped to its
            // position among the page's cells.
            QHash<qint64, int> where;
            for (int i = 0; i < result.rowIds.size(); ++i)
                where.insert(result.rowIds.at(i), i);
            for (int r = first; r < last; ++r)
                read.at[size_t(r - first)] = where.value(m_rowIds.at(r), -1);
        } catch (const DbError &e) {
            // Asked while a grid paints: told once, after the paint, and the page shows empty
            // rather than being asked for again at every paint.
            if (!std::exchange(m_toldUnreadable, true))
                QMetaObject::invokeMethod(const_cast<RecordSource *>(this),
                                          [this, message = e.message()] {
                                              // The signal is queued, so it arrives after the
                                              // current paint; the flag set just before keeps it
                                              // to one report per refresh.
                                              emit const_cast<RecordSource *>(this)->rowsUnreadable(message);
                                          },
                                          Qt::QueuedConnection);
        }
        // A page that failed is kept just like one that was read, so it is not read again until it
        // is evicted or the pages are cleared.
        found = m_pages.emplace(number, std::move(read)).first;
    }
    // Each access stamps the page with a rising counter, which the eviction above compares.
    found->second.used = ++m_pageUse;
    return &found->second;
}

void RecordSource::addNew()
{
    requireDatabase();
    // A database and a table written by key are both required; any pending write is dropped first.
    cancelUpdate();
    if (m_table.isEmpty())
        throw DbError(DbError::Code::Failed, QStringLiteral("%1 cannot add rows to its query.").arg(m_name));
    // The automatic number is reserved now so that it is readable at once; the row itself is
    // written by update(), so no lock is held while it is filled in.
    const qint64 key = m_db->reserveKey(m_table, m_key);
    m_buffer = QVector<QVariant>(m_columns.size());
    // Each column starts with its schema default, and none is marked dirty, so update() inserts
    // only the key and the columns given through setValue(); the engine fills the rest with its
    // defaults, and the row read back shows them.
    for (int c = 0; c < m_columns.size(); ++c)
        m_buffer[c] = schema::defaultOf(m_table, m_columns.at(c).name);
    const int k = columnIndex(m_key);
    // The reserved key shows in the key column when the columns include it.
    if (k >= 0)
        m_buffer[k] = key;
    m_dirty = QVector<bool>(m_columns.size(), false);
    m_writeRowId = key;
    m_mode = Mode::Adding;
}

void RecordSource::edit(EditCheck check)
{
    requireDatabase();
    cancelUpdate();
    if (!hasCurrent())
        throw DbError(DbError::Code::NoCurrentRow, QStringLiteral("%1 has no current row.").arg(m_name));
    if (m_table.isEmpty())
        throw DbError(DbError::Code::Failed, QStringLiteral("%1 cannot change rows of its query.").arg(m_name));
    // The buffer starts as the row shown; in read-as-shown mode it is read through that row's
    // page.
    m_buffer = rowValues(m_current);
    // Only the Unchanged check keeps a copy of the row as read; an empty copy tells update() to
    // skip the comparison.
    if (check == EditCheck::Unchanged)
        m_asRead = m_buffer;
    m_dirty = QVector<bool>(m_columns.size(), false);
    m_writeRowId = m_rowIds.at(m_current);
    m_mode = Mode::Editing;
}

void RecordSource::setValue(const QString &column, const QVariant &value)
{
    if (!isWriting())
        throw DbError(DbError::Code::Failed, QStringLiteral("%1 is not writing a row.").arg(m_name));
    const int c = columnIndex(column);
    if (c < 0)
        throw DbError(DbError::Code::Failed, QStringLiteral("%1 has no column %2.").arg(m_name, column));
    const Kind kind = m_columns.at(c).kind;
    // The value goes to its stored form and back, so the buffer holds what the column will show;
    // if that conversion throws, the buffer and the dirty marks stay as they were.
    m_buffer[c] = fromStorage(kind, toStorage(kind, value, m_columns.at(c).name));
    m_dirty[c] = true;
}

void RecordSource::update()
{
    if (!isWriting())
        throw DbError(DbError::Code::Failed, QStringLiteral("%1 is not writing a row.").arg(m_name));
    QVector<QVariant> row(m_columns.size());
    try {
        // Hooks run in the order they were added, inside the try, so a hook that throws ends the
        // write like any other failure.
        for (const auto &hook : m_hooks)
            hook.second(*this);
        QStringList names;
        QVariantList params;
        for (int c = 0; c < m_columns.size(); ++c) {
            // The key column is never set by name: an insert puts it in front, and an update uses
            // it only to find the row.
            if (!m_dirty.at(c) || m_columns.at(c).name.compare(m_key, Qt::CaseInsensitive) == 0)
                continue;
            names << QStringLiteral("\"%1\"").arg(m_columns.at(c).name);
            // Bound as the kind's own value (an amount as money), which every engine reads alike.
            const Kind kind = m_columns.at(c).kind;
            params << fromStorage(kind, toStorage(kind, m_buffer.at(c), m_columns.at(c).name));
        }
        // Everything from here up to commit() is one transaction; a throw before commit() means
        // commit() is never called.
        Transaction transaction(*m_db);
        if (m_mode == Mode::Adding) {
            names.prepend(QStringLiteral("\"%1\"").arg(m_key));
            params.prepend(m_writeRowId);
            m_db->executeNative(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                    .arg(m_table, names.join(QStringLiteral(", ")),
                                         QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                                params);
        } else if (!m_asRead.isEmpty()) {
            const ResultSet now = m_db->queryNative(
                QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(m_table, m_key), {m_writeRowId});
            if (now.rows.isEmpty())
                throw DbError(DbError::Code::Conflict, QStringLiteral("%1: the row is no longer there.").arg(m_name));
            for (int c = 0; c < m_columns.size(); ++c)
                if (now.value(0, m_columns.at(c).name) != m_asRead.at(c))
                    throw DbError(DbError::Code::Conflict,
                                  QStringLiteral("%1: another user changed the row after it was read.").arg(m_name));
        }
        // An edit that changed nothing writes nothing, but the read below still checks that the
        // row is there.
        if (m_mode == Mode::Editing && !names.isEmpty()) {
            for (QString &name : names)
                name += QStringLiteral(" = ?");
            // The key is bound last, for the WHERE that follows the SET list.
            params << m_writeRowId;
            // When no row changed, another user deleted it.
            if (m_db->executeNative(QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = ?")
                                        .arg(m_table, names.join(QStringLiteral(", ")), m_key),
                                    params) == 0)
                throw DbError(DbError::Code::Conflict, QStringLiteral("%1: the row is no longer there.").arg(m_name));
        }
        // The stored row as the engine holds it (defaults, yes/no as -1) is what shows now.
        const ResultSet stored = m_db->queryNative(
            QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(m_table, m_key), {m_writeRowId});
        if (stored.rows.isEmpty())
            throw DbError(DbError::Code::Conflict, QStringLiteral("%1: the row is no longer there.").arg(m_name));
        // The commit comes only after the row was read back, so a row that cannot be read back is
        // never committed.
        transaction.commit();
        for (int c = 0; c < m_columns.size(); ++c)
            row[c] = stored.value(0, m_columns.at(c).name);
    } catch (...) {
        // Any failure also drops the buffer, so the caller must call addNew() or edit() again; the
        // rows shown are not touched.
        cancelUpdate();
        throw;
    }
    // An edit replaces the current row; otherwise the new row goes at the end and becomes current.
    if (m_mode == Mode::Editing && hasCurrent()) {
        // A paged row is not written into its page; the page is dropped instead and read again
        // when it is shown.
        if (m_paged)
            m_pages.erase(m_current / kPageRows); // read again when shown
        else
            m_cells.setRow(m_current, row);
        finishWrite();
        emit rowChanged(m_current);
    } else {
        const int added = rowCount();
        emit rowsAboutToBeAdded(added, added);
        if (m_paged)
            m_pages.erase(added / kPageRows);
        else
            m_cells.appendRow(row);
        m_rowIds.append(m_writeRowId);
        m_current = added;
        // The write ends before rowsAdded, so listeners already see the source browsing.
        finishWrite();
        emit rowsAdded();
    }
    emit currentChanged(m_current);
}

void RecordSource::cancelUpdate()
{
    finishWrite();
}

void RecordSource::finishWrite()
{
    m_mode = Mode::Browse;
    m_buffer.clear();
    m_dirty.clear();
    m_asRead.clear();
    m_writeRowId = 0;
}

void RecordSource::deleteCurrent()
{
    requireDatabase();
    cancelUpdate();
    if (!hasCurrent())
        throw DbError(DbError::Code::NoCurrentRow, QStringLiteral("%1 has no current row.").arg(m_name));
    if (m_table.isEmpty())
        throw DbError(DbError::Code::Failed, QStringLiteral("%1 cannot delete rows of its query.").arg(m_name));
    if (m_db->executeNative(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(m_table, m_key),
                            {m_rowIds.at(m_current)}) == 0)
        throw DbError(DbError::Code::Conflict, QStringLiteral("%1: the row is no longer there.").arg(m_name));
    const int removed = m_current;
    emit rowsAboutToBeRemoved(removed, removed);
    // A paged source drops every page, because the keys of the rows below move up a place.
    if (m_paged)
        m_pages.clear(); // the rows after it move up a place
    else
        m_cells.removeRow(removed);
    m_rowIds.removeAt(removed);
    // The row after the deleted one takes its place as current; deleting the last row makes the
    // one before it current, and deleting the only row leaves -1.
    if (m_current >= rowCount())
        m_current = rowCount() - 1;
    emit rowsRemoved();
    emit currentChanged(m_current);
}

int RecordSource::execute(const QString &jetSql, const QVariantList &params)
{
    requireDatabase();
    // This goes through the database's execute() rather than the native calls that writes use, and
    // the rows shown stay as they are until refresh().
    return m_db->execute(jetSql, params);
}

int RecordSource::addStoreHook(std::function<void(RecordSource &)> hook)
{
    // Ids start at 1 and only grow, so a removed id is never handed out again.
    const int id = m_nextHookId++;
    m_hooks.emplace_back(id, std::move(hook));
    return id;
}

void RecordSource::removeStoreHook(int id)
{
    // An id that is not known removes nothing.
    std::erase_if(m_hooks, [id](const auto &h) { return h.first == id; });
}

} // namespace ll
