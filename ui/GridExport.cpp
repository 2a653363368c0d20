/*
 * Adds export and copy actions to the table and tree views of registered windows, and carries out
 * those exports. GridWatcher filters every Polish event in the application, so views that appear
 * later under a watched window also get a CSV export, an Excel export and a Copy action, once
 * each. An export asks the dialog service for a path; a GridExport job parented to the view then
 * reads the shown rows and columns in visual order, in short timer-driven slices, and hands each
 * row to a SheetWriter. The job fails when its model signals any reset, layout, row, column or
 * data change; on completion a file writer commits in a LongTask, while a copy goes straight to
 * the clipboard. Every ending runs through finish(), which drops the writer, closes the progress
 * dialog, reports a failure and deletes the job.
 */
#include "ui/GridExport.h"

#include "ui/DialogService.h"
#include "data/RecordModel.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace ll {

namespace {

// The slice clock is read only every 64 rows (see step), so a slice runs until this much time has
// passed at such a check.
constexpr int kSliceMilliseconds = 15;
// Dynamic property marking a view that already carries the actions, so a view reached by both
// watch() and a later Polish gets them once.
const char *const kAttached = "ll_gridExport";

QHeaderView *columnHeader(const QAbstractItemView *view)
{
    // Only these two view kinds have a column header here; any other view gets nullptr and falls
    // back to model order.
    if (auto *table = qobject_cast<const QTableView *>(view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->header();
    return nullptr;
}

// The model row shown at `visual`, or -1 when that row is hidden.
int rowShownAt(const QAbstractItemView *view, int visual)
{
    if (auto *table = qobject_cast<const QTableView *>(view)) {
        // The vertical header maps a visual position to a moved row; logicalIndex gives -1 for an
        // out-of-range position, and then the visual number is used as is.
        const int row = table->verticalHeader()->logicalIndex(visual);
        const int logical = row < 0 ? visual : row;
        return table->isRowHidden(logical) ? -1 : logical;
    }
    if (auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->isRowHidden(visual, tree->rootIndex()) ? -1 : visual;
    return visual;
}

QVector<int> columnsShown(const QAbstractItemView *view)
{
    QVector<int> columns;
    const QAbstractItemModel *model = view->model();
    // Walked in visual order so the export keeps the user's column arrangement; e.g. if column 2
    // was dragged to the front, logicalIndex(0) is 2 and it is written first.
    const int count = model->columnCount(view->rootIndex());
    const QHeaderView *header = columnHeader(view);
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header ? header->logicalIndex(visual) : visual;
        // Hidden sections and positions without a logical column are skipped, so only columns the
        // user sees are written.
        if (logical < 0 || (header && header->isSectionHidden(logical)))
            continue;
        columns << logical;
    }
    return columns;
}

// A cell's stored value and its kind: a record model below the grid (through any proxies)
// hands out its source's value, typed by the column's kind and format; any other model its
// edit value, else the text it shows, typed by the value.
SheetCell cellAt(const QAbstractItemView *view, int row, int column)
{
    // Proxies are unwrapped level by level, so a sorted or filtered grid still reaches the record
    // model and its typed values.
    QModelIndex index = view->model()->index(row, column, view->rootIndex());
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
        index = proxy->mapToSource(index);
    // A row or column that maps to nothing gives an empty cell.
    if (!index.isValid())
        return {};
    QVariant value;
    Format format = Format::None;
    Kind kind = Kind::Text;
    bool typed = false;
    if (auto *records = qobject_cast<const RecordModel *>(index.model())) {
        // A view column past the grid columns, or a grid column whose name the source does not
        // have, gives an empty cell.
        if (index.column() >= records->gridColumns().size())
            return {};
        const GridColumn &shown = records->gridColumns().at(index.column());
        const RecordSource *source = records->source();
        // Grid columns are bound by name, so the source's column index is looked up for every
        // cell.
        const int c = source->columnIndex(shown.column);
        if (c < 0)
            return {};
        value = source->value(index.row(), c);
        format = shown.format;
        kind = source->columns().at(c).kind;
        typed = true;
    } else {
        const QVariant edit = index.data(Qt::EditRole);
        value = edit.isValid() ? edit : index.data(Qt::DisplayRole);
    }
    // Null and invalid values become empty cells, not zero or empty text.
    if (value.isNull() || !value.isValid())
        return {};
    using Type = SheetCell::Type;
    // A value already holding Money is written as money whatever the column says.
    if (value.typeId() == qMetaTypeId<Money>())
        return {Type::Money, value};
    // Currency by display format or by the source column's kind; when fromDouble gives no amount
    // the value falls through to the checks below.
    if (format == Format::Currency || (typed && kind == Kind::Currency)) {
        if (const auto amount = Money::fromDouble(value.toDouble()))
            return {Type::Money, QVariant::fromValue(*amount)};
    }
    // Yes/No columns keep the raw value for the writer to present.
    if (format == Format::YesNo || (typed && kind == Kind::YesNo))
        return {Type::YesNo, value};
    // Otherwise the variant's own type decides: text, date, boolean, and the integer and floating
    // types as numbers.
    switch (value.typeId()) {
    case QMetaType::QString:
        return {Type::Text, value};
    case QMetaType::QDate:
        return {Type::Date, value};
    case QMetaType::Bool:
        return {Type::YesNo, value};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return {Type::Number, value};
    default:
        // Any other type is written as its storedText string.
        return {Type::Text, storedText(value)};
    }
}

QStringList headings(const QAbstractItemView *view, const QVector<int> &columns)
{
    QStringList titles;
    for (const int column : columns)
        titles << view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

QVector<int> widths(const QAbstractItemView *view, const QVector<int> &columns)
{
    QVector<int> pixels;
    const QHeaderView *header = columnHeader(view);
    for (const int column : columns)
        pixels << (header ? header->sectionSize(column) : 0);
    return pixels;
}

QVector<SheetCell> rowCells(const QAbstractItemView *view, const QVector<int> &columns, int row)
{
    QVector<SheetCell> cells;
    cells.reserve(columns.size());
    for (const int column : columns)
        cells << cellAt(view, row, column);
    return cells;
}

// The window a grid belongs to, for dialogs and the suggested file name.
QWidget *ownerOf(QAbstractItemView *view);

// Declared ahead because GridWatcher's actions call them; both are defined after it.
void exportGrid(QAbstractItemView *view, GridExport::FileType type);
void copyGrid(QAbstractItemView *view);

// Finds the grids of watched windows as they are polished, so grids that a window makes
// after it was registered (in a tab, a splitter, a later load step) get the menu too.
class GridWatcher final : public QObject {
public:
    // Made on first use as a child of qApp, so it goes with the application and the app-wide
    // filter is installed only once.
    static GridWatcher &instance()
    {
        static auto *watcher = new GridWatcher(qApp);
        return *watcher;
    }

    void watch(QWidget *window)
    {
        // Destroyed windows leave null QPointers, which are cleared before the new window is
        // added.
        m_windows.removeAll(nullptr);
        if (!m_windows.contains(window))
            m_windows << window;
        // Views already built are attached now; views built later are caught by the Polish filter.
        const auto views = window->findChildren<QAbstractItemView *>();
        for (QAbstractItemView *view : views)
            attach(view);
    }

    QWidget *watchedAncestor(const QWidget *widget) const
    {
        // Starts at the parent, so a registered window that is itself a view is not its own
        // ancestor; returns the nearest registered window above.
        for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
            if (m_windows.contains(w))
                return w;
        return nullptr;
    }

    QString lastFolder;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish arrives before a widget is first shown, so a view created after watch() gets its
        // actions before the user can right-click it.
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched); view && watchedAncestor(view))
                attach(view);
        }
        // Only observes; no event is ever consumed.
        return false;
    }

private:
    explicit GridWatcher(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

    static void attach(QAbstractItemView *view)
    {
        // Views of other kinds are left alone, and the property stops a second set of actions.
        if ((!qobject_cast<QTableView *>(view) && !qobject_cast<QTreeView *>(view)) || view->property(kAttached).toBool())
            return;
        view->setProperty(kAttached, true);

        // Actions are children of the view, so they go with it; the lambdas use the view as
        // context and are disconnected with it too.
        auto *exportAction = new QAction(QStringLiteral("Export to CSV..."), view);
        exportAction->setObjectName(QStringLiteral("actGridExport"));
        exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
        // WidgetWithChildrenShortcut limits Ctrl+Shift+E to the grid that has focus, so two grids
        // in one window do not clash.
        exportAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(exportAction, &QAction::triggered, view, [view] { exportGrid(view, GridExport::FileType::Csv); });

        auto *excelAction = new QAction(QStringLiteral("Export to Excel..."), view);
        excelAction->setObjectName(QStringLiteral("actGridExportExcel"));
        connect(excelAction, &QAction::triggered, view, [view] { exportGrid(view, GridExport::FileType::Excel); });

        auto *copyAction = new QAction(QStringLiteral("Copy"), view);
        copyAction->setObjectName(QStringLiteral("actGridCopy"));
        connect(copyAction, &QAction::triggered, view, [view] { copyGrid(view); });

        view->addAction(exportAction);
        view->addAction(excelAction);
        view->addAction(copyAction);
        // A window that shows its own menu keeps it; the shortcut works either way.
        if (view->contextMenuPolicy() == Qt::DefaultContextMenu)
            view->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    // Weak pointers so a closed window drops out instead of dangling.
    QList<QPointer<QWidget>> m_windows;
};

QWidget *ownerOf(QAbstractItemView *view)
{
    QWidget *owner = GridWatcher::instance().watchedAncestor(view);
    // A view outside every watched window uses its own top-level window.
    return owner ? owner : view->window();
}

struct FileKind {
    QString title;
    QString filter;
    QString suffix;
};

FileKind fileKind(GridExport::FileType type)
{
    if (type == GridExport::FileType::Excel)
        return {QStringLiteral("Export to Excel"), QStringLiteral("Excel workbooks (*.xlsx)|*.xlsx"), QStringLiteral("xlsx")};
    // Any type other than Excel is CSV; the filters are in the pipe form that qtFileFilter
    // converts.
    return {QStringLiteral("Export to CSV"), QStringLiteral("CSV files (*.csv)|*.csv"), QStringLiteral("csv")};
}

QString suggestedName(QWidget *owner, const QString &suffix)
{
    QString name = owner->windowTitle().trimmed();
    // Characters not allowed in file names and control characters below 0x20 become '_'; e.g. the
    // title "Orders: North/South" gives "Orders_ North_South.csv".
    static const QString kNotInNames = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (kNotInNames.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    // An empty or blank title falls back to "Grid".
    return (name.isEmpty() ? QStringLiteral("Grid") : name) + QLatin1Char('.') + suffix;
}

bool isExporting(QAbstractItemView *view)
{
    // A running job is a direct GridExport child of the view; finish() unparents its job, so this
    // turns false at once.
    return view->findChild<GridExport *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

void exportGrid(QAbstractItemView *view, GridExport::FileType type)
{
    // A second export or copy of the same grid is ignored while one runs.
    if (!view->model() || isExporting(view))
        return;
    QWidget *owner = ownerOf(view);
    const FileKind kind = fileKind(type);
    QString &folder = GridWatcher::instance().lastFolder;
    // One folder is remembered for all grids of the application, starting at the home folder.
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path = DialogService::instance().saveFile(owner, kind.title,
                                                      QDir(folder).filePath(suggestedName(owner, kind.suffix)),
                                                      qtFileFilter(kind.filter));
    if (path.isEmpty())
        return;
    // A name typed without a suffix gets the chosen type's, e.g. "report" becomes "report.xlsx".
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + kind.suffix;
    // The folder is remembered even if the write later fails.
    folder = QFileInfo(path).absolutePath();
    // The job runs on its own and deletes itself, so its pointer is not kept.
    GridExport::toFile(view, path, type);
}

void copyGrid(QAbstractItemView *view)
{
    if (view->model() && !isExporting(view))
        GridExport::toClipboard(view);
}

} // namespace

void watchGridsOf(QWidget *window)
{
    GridWatcher::instance().watch(window);
}

QByteArray gridCsv(const QAbstractItemView *view)
{
    if (!view->model())
        return {};
    ClipboardSheet sheet;
    const QVector<int> columns = columnsShown(view);
    // No column widths are passed for the CSV text.
    sheet.writeHeader(headings(view, columns), {});
    const int rows = view->model()->rowCount(view->rootIndex());
    // Same reading as the timed export, visual order with hidden rows skipped, but all at once.
    for (int visual = 0; visual < rows; ++visual)
        if (const int row = rowShownAt(view, visual); row >= 0)
            sheet.writeRow(rowCells(view, columns, row));
    return sheet.csvText();
}

GridExport::GridExport(QAbstractItemView *view, QObject *parent)
    : QObject(parent), m_view(view), m_model(view->model())
{
}

GridExport::~GridExport()
{
    // A file being put in place is let finish; an uncommitted writer then removes its file.
    m_committing.reset();
    // The dialog is parented to the window, not the job, so it is deleted here; data() is null
    // once it is gone.
    delete m_dialog.data();
}

QString GridExport::title() const
{
    return m_copying ? QStringLiteral("Copy") : fileKind(m_type).title;
}

GridExport *GridExport::toFile(QAbstractItemView *view, const QString &path, FileType type)
{
    // Parented to the view, which ties the job to the view's life and marks the view busy for
    // isExporting.
    auto *job = new GridExport(view, view);
    job->m_type = type;
    QString why;
    auto writer = type == FileType::Excel ? xlsxFileWriter(path, &why) : csvFileWriter(path, &why);
    if (!writer) {
        // finish() reports the writer's reason and deletes the job, so callers get nullptr for any
        // failure at the start.
        job->finish(Outcome::Failed, why);
        return nullptr;
    }
    // A failing begin() has already finished the job.
    if (!job->begin(std::move(writer), QStringLiteral("Exporting the grid to %1...").arg(QFileInfo(path).fileName())))
        return nullptr;
    return job;
}

GridExport *GridExport::toClipboard(QAbstractItemView *view)
{
    auto *job = new GridExport(view, view);
    job->m_copying = true;
    // The clipboard sheet collects both the tab and the CSV text in memory for commit().
    if (!job->begin(std::make_unique<ClipboardSheet>(), QStringLiteral("Copying the grid...")))
        return nullptr;
    return job;
}

bool GridExport::begin(std::unique_ptr<SheetWriter> writer, const QString &label)
{
    m_writer = std::move(writer);
    // Columns and row count are fixed here; any later model change only sets m_changed and ends
    // the job.
    m_columns = columnsShown(m_view);
    m_rows = m_model->rowCount(m_view->rootIndex());

    // The first notice of a change is enough to fail the export, so the about-to signals are used.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeInserted, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeRemoved, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &GridExport::gridChanged);
    // A destroyed view ends the job too; step also checks m_view itself.
    connect(m_view, &QAbstractItemView::destroyed, this, &GridExport::gridChanged);

    if (!m_writer->writeHeader(headings(m_view, m_columns), widths(m_view, m_columns))) {
        finish(Outcome::Failed, m_writer->error());
        return false;
    }

    // Window-modal, so nothing in the window changes the grid while it is read; it only
    // appears when the export takes a moment.
    m_progress.setStep(label);
    m_progress.advance(0, m_rows);
    m_dialog = new ProgressDialog(ownerOf(m_view), title(), m_progress);
    m_dialog->showAfterQuiet();
    // The first slice runs from the event loop, so begin() returns before any row is read.
    QTimer::singleShot(0, this, &GridExport::step);
    return true;
}

void GridExport::cancel()
{
    // Only flags the progress; the next step() sees it and finishes as Cancelled.
    m_progress.cancel();
}

void GridExport::resume()
{
    // Only a job paused at its hold row resumes; clearing m_holdAt stops it from pausing there
    // again.
    if (!m_holding)
        return;
    m_holding = false;
    m_holdAt = -1;
    QTimer::singleShot(0, this, &GridExport::step);
}

void GridExport::gridChanged()
{
    m_changed = true;
}

void GridExport::step()
{
    // A step already queued when the job finished does nothing.
    if (m_done)
        return;
    if (m_progress.cancelled())
        return finish(Outcome::Cancelled);
    // A change or a lost view fails the whole export rather than writing rows from two states of
    // the grid.
    if (m_changed || !m_view)
        return finish(Outcome::Failed, QStringLiteral("The grid changed while it was being exported."));

    QElapsedTimer slice;
    slice.start();
    while (m_next < m_rows) {
        // Reaching the hold row pauses the job: progress is reported, held is emitted, and no
        // further step is queued until resume().
        if (m_next == m_holdAt) {
            m_holding = true;
            m_progress.advance(m_next, m_rows);
            emit held(m_next);
            return;
        }
        // Hidden rows advance m_next without writing; a writer failure ends the job with the
        // writer's error.
        if (const int row = rowShownAt(m_view, m_next); row >= 0 && !m_writer->writeRow(rowCells(m_view, m_columns, row)))
            return finish(Outcome::Failed, m_writer->error());
        ++m_next;
        // The clock is read only when m_next is a multiple of 64; e.g. if 16 ms have passed when
        // m_next reaches 128, the slice ends there.
        if ((m_next & 63) == 0 && slice.elapsed() >= kSliceMilliseconds)
            break;
    }

    // Events come in between slices: a cancel or a change is seen next turn.
    if (!m_progress.advance(m_next, m_rows))
        return finish(Outcome::Cancelled);
    // All rows read with nothing changed: commit; otherwise another slice follows.
    if (m_next >= m_rows && !m_changed)
        return commit();
    // A zero-time timer lets queued events, such as a click on Cancel or a model signal, run
    // before the next slice.
    QTimer::singleShot(0, this, &GridExport::step);
}

void GridExport::commit()
{
    if (m_copying) {
        // The cast holds because m_copying is set only by toClipboard, whose writer is a
        // ClipboardSheet.
        auto *sheet = static_cast<ClipboardSheet *>(m_writer.get());
        auto *mime = new QMimeData;
        // Tab-separated plain text for pasting into spreadsheets, plus the CSV under text/csv; the
        // clipboard takes ownership of mime.
        mime->setText(QString::fromUtf8(sheet->tabText()));
        mime->setData(QStringLiteral("text/csv"), sheet->csvText());
        QApplication::clipboard()->setMimeData(mime);
        return finish(Outcome::Written);
    }
    // Every row is read; finishing the file (a workbook is compressed now) and putting it in
    // place can take a moment, which the window spends painting. A cancel now comes too late.
    if (m_dialog)
        m_dialog->withdrawCancel();
    // The task gets a raw pointer; m_writer keeps ownership, and the destructor resets
    // m_committing before the writer goes.
    SheetWriter *writer = m_writer.get();
    // Shared so the flag outlives the task body that sets it and stays readable in the ended
    // handler.
    auto committed = std::make_shared<bool>(false);
    m_committing = std::make_unique<LongTask>([writer, committed](Progress &) { *committed = writer->commit(); });
    // No step is queued meanwhile; ended alone decides between Written and Failed.
    connect(m_committing.get(), &LongTask::ended, this, [this, committed] {
        if (*committed)
            finish(Outcome::Written);
        else
            finish(Outcome::Failed, m_writer->error());
    });
}

void GridExport::finish(Outcome outcome, const QString &failure)
{
    // Stops any step still queued from running.
    m_done = true;
    // Nothing of a file that was not completed stays on the disk.
    m_writer.reset();
    // The progress dialog closes on every outcome.
    delete m_dialog.data();

    if (outcome == Outcome::Failed) {
        // The view may already be gone, and then the box has no owner.
        QWidget *owner = m_view ? ownerOf(m_view) : nullptr;
        DialogService::instance().message(
            owner, DialogService::Icon::Critical,
            (m_copying ? QStringLiteral("The grid was not copied. %1")
                       : QStringLiteral("The grid was not exported; nothing was written. %1"))
                .arg(failure),
            QLatin1Char(' ') + title());
    }
    // Emitted for every outcome, after any failure box has been closed.
    emit finished(outcome);
    // Off the grid at once, so a new export of it may start before this one is deleted.
    setParent(nullptr);
    // Deleted from the event loop, once the emit has returned.
    deleteLater();
}

} // namespace ll
