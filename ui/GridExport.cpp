#include "ui/GridExport.h"

#include "ui/DialogService.h"
#include "data/RecordModel.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace ll {

namespace {

constexpr int kSliceMilliseconds = 15;
constexpr qsizetype kFlushBytes = 64 * 1024;
const char *const kAttached = "ll_gridExport";

QHeaderView *columnHeader(const QAbstractItemView *view)
{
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
    const int count = model->columnCount(view->rootIndex());
    const QHeaderView *header = columnHeader(view);
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header ? header->logicalIndex(visual) : visual;
        if (logical < 0 || (header && header->isSectionHidden(logical)))
            continue;
        columns << logical;
    }
    return columns;
}

// A cell's stored value: a record model below the grid (through any proxies) hands out its
// source's value; any other model its edit value, else the text it shows.
QVariant storedValue(const QAbstractItemView *view, int row, int column)
{
    QModelIndex index = view->model()->index(row, column, view->rootIndex());
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
        index = proxy->mapToSource(index);
    if (!index.isValid())
        return {};
    if (auto *records = qobject_cast<const RecordModel *>(index.model())) {
        if (index.column() >= records->gridColumns().size())
            return {};
        const RecordSource *source = records->source();
        const int c = source->columnIndex(records->gridColumns().at(index.column()).column);
        return c < 0 ? QVariant() : source->value(index.row(), c);
    }
    const QVariant edit = index.data(Qt::EditRole);
    return edit.isValid() ? edit : index.data(Qt::DisplayRole);
}

void appendLineEnd(QByteArray &out)
{
    out += "\r\n";
}

// The window a grid belongs to, for dialogs and the suggested file name.
QWidget *ownerOf(QAbstractItemView *view);

void exportGrid(QAbstractItemView *view);
void copyGrid(QAbstractItemView *view);

// Finds the grids of watched windows as they are polished, so grids that a window makes
// after it was registered (in a tab, a splitter, a later load step) get the menu too.
class GridWatcher final : public QObject {
public:
    static GridWatcher &instance()
    {
        static auto *watcher = new GridWatcher(qApp);
        return *watcher;
    }

    void watch(QWidget *window)
    {
        m_windows.removeAll(nullptr);
        if (!m_windows.contains(window))
            m_windows << window;
        const auto views = window->findChildren<QAbstractItemView *>();
        for (QAbstractItemView *view : views)
            attach(view);
    }

    QWidget *watchedAncestor(const QWidget *widget) const
    {
        for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
            if (m_windows.contains(w))
                return w;
        return nullptr;
    }

    QString lastFolder;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched); view && watchedAncestor(view))
                attach(view);
        }
        return false;
    }

private:
    explicit GridWatcher(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

    static void attach(QAbstractItemView *view)
    {
        if ((!qobject_cast<QTableView *>(view) && !qobject_cast<QTreeView *>(view)) || view->property(kAttached).toBool())
            return;
        view->setProperty(kAttached, true);

        auto *exportAction = new QAction(QStringLiteral("Export to CSV..."), view);
        exportAction->setObjectName(QStringLiteral("actGridExport"));
        exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
        exportAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(exportAction, &QAction::triggered, view, [view] { exportGrid(view); });

        auto *copyAction = new QAction(QStringLiteral("Copy"), view);
        copyAction->setObjectName(QStringLiteral("actGridCopy"));
        connect(copyAction, &QAction::triggered, view, [view] { copyGrid(view); });

        view->addAction(exportAction);
        view->addAction(copyAction);
        // A window that shows its own menu keeps it; the shortcut works either way.
        if (view->contextMenuPolicy() == Qt::DefaultContextMenu)
            view->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    QList<QPointer<QWidget>> m_windows;
};

QWidget *ownerOf(QAbstractItemView *view)
{
    QWidget *owner = GridWatcher::instance().watchedAncestor(view);
    return owner ? owner : view->window();
}

QString suggestedName(QWidget *owner)
{
    QString name = owner->windowTitle().trimmed();
    static const QString kNotInNames = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (kNotInNames.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return (name.isEmpty() ? QStringLiteral("Grid") : name) + QStringLiteral(".csv");
}

bool isExporting(QAbstractItemView *view)
{
    return view->findChild<GridExport *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

void exportGrid(QAbstractItemView *view)
{
    if (!view->model() || isExporting(view))
        return;
    QWidget *owner = ownerOf(view);
    QString &folder = GridWatcher::instance().lastFolder;
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString path = DialogService::instance().saveFile(owner, QStringLiteral("Export to CSV"),
                                                      QDir(folder).filePath(suggestedName(owner)),
                                                      qtFileFilter(QStringLiteral("CSV files (*.csv)|*.csv")));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    folder = QFileInfo(path).absolutePath();
    GridExport::toFile(view, path);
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

QString storedText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == qMetaTypeId<Money>())
        return value.value<Money>().toPlainText();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        QString text = QString::number(number, 'g', 15);
        if (text.contains(QLatin1Char('e'))) {
            // Plain digits, as a spreadsheet reads any number; the 15 significant digits stay.
            text = QString::number(number, 'f', 15);
            while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
                text.chop(1);
        }
        return text;
    }
    default:
        return value.toString();
    }
}

QByteArray csvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    bool quote = false;
    for (const char c : std::as_const(utf8))
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    if (!quote)
        return utf8;
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

namespace {

void appendHeader(const QAbstractItemView *view, const QVector<int> &columns, QByteArray &out)
{
    for (int i = 0; i < columns.size(); ++i) {
        if (i)
            out += ',';
        out += csvField(view->model()->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString());
    }
    appendLineEnd(out);
}

void appendRow(const QAbstractItemView *view, const QVector<int> &columns, int row, QByteArray &out)
{
    for (int i = 0; i < columns.size(); ++i) {
        if (i)
            out += ',';
        out += csvField(storedText(storedValue(view, row, columns[i])));
    }
    appendLineEnd(out);
}

} // namespace

QByteArray gridCsv(const QAbstractItemView *view)
{
    QByteArray out;
    if (!view->model())
        return out;
    const QVector<int> columns = columnsShown(view);
    appendHeader(view, columns, out);
    const int rows = view->model()->rowCount(view->rootIndex());
    for (int visual = 0; visual < rows; ++visual)
        if (const int row = rowShownAt(view, visual); row >= 0)
            appendRow(view, columns, row, out);
    return out;
}

GridExport::GridExport(QAbstractItemView *view, QObject *parent)
    : QObject(parent), m_view(view), m_model(view->model())
{
}

GridExport::~GridExport()
{
    // A save file that was never committed removes its temporary file here.
    if (m_progress)
        m_progress->deleteLater();
}

GridExport *GridExport::toFile(QAbstractItemView *view, const QString &path)
{
    auto *job = new GridExport(view, view);
    auto file = std::make_unique<QSaveFile>(path);
    job->m_file = file.get();
    if (!file->open(QIODevice::WriteOnly)) {
        const QString why = file->errorString();
        job->finish(Outcome::Failed, QStringLiteral("The file %1 could not be written: %2")
                                         .arg(QDir::toNativeSeparators(path), why));
        return nullptr;
    }
    file->write("\xEF\xBB\xBF");
    if (!job->begin(std::move(file), QStringLiteral("Exporting the grid to %1...").arg(QFileInfo(path).fileName())))
        return nullptr;
    return job;
}

GridExport *GridExport::toClipboard(QAbstractItemView *view)
{
    auto *job = new GridExport(view, view);
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    job->m_buffer = buffer.get();
    job->m_copying = true;
    if (!job->begin(std::move(buffer), QStringLiteral("Copying the grid...")))
        return nullptr;
    return job;
}

bool GridExport::begin(std::unique_ptr<QIODevice> out, const QString &label)
{
    m_out = std::move(out);
    m_columns = columnsShown(m_view);
    m_rows = m_model->rowCount(m_view->rootIndex());

    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeInserted, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeRemoved, this, &GridExport::gridChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &GridExport::gridChanged);
    connect(m_view, &QAbstractItemView::destroyed, this, &GridExport::gridChanged);

    QByteArray header;
    appendHeader(m_view, m_columns, header);
    if (m_out->write(header) != header.size()) {
        finish(Outcome::Failed, m_out->errorString());
        return false;
    }

    // Window-modal, so nothing in the window changes the grid while it is read; it only
    // appears when the export takes a moment.
    m_progress = new QProgressDialog(label, QStringLiteral("Cancel"), 0, qMax(1, m_rows), ownerOf(m_view));
    m_progress->setObjectName(QStringLiteral("dlgGridExport"));
    m_progress->setWindowTitle(QStringLiteral("Export to CSV"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(500);
    connect(m_progress, &QProgressDialog::canceled, this, &GridExport::cancel);
    m_progress->setValue(0);
    QTimer::singleShot(0, this, &GridExport::step);
    return true;
}

void GridExport::cancel()
{
    m_cancelled = true;
}

void GridExport::gridChanged()
{
    m_changed = true;
}

void GridExport::step()
{
    if (m_done)
        return;
    if (m_cancelled)
        return finish(Outcome::Cancelled);
    if (m_changed || !m_view)
        return finish(Outcome::Failed, QStringLiteral("The grid changed while it was being exported."));

    QElapsedTimer slice;
    slice.start();
    QByteArray chunk;
    chunk.reserve(kFlushBytes + 4096);
    while (m_next < m_rows) {
        if (const int row = rowShownAt(m_view, m_next); row >= 0)
            appendRow(m_view, m_columns, row, chunk);
        ++m_next;
        if (chunk.size() >= kFlushBytes) {
            if (m_out->write(chunk) != chunk.size())
                return finish(Outcome::Failed, m_out->errorString());
            chunk.clear();
        }
        if ((m_next & 63) == 0 && slice.elapsed() >= kSliceMilliseconds)
            break;
    }
    if (!chunk.isEmpty() && m_out->write(chunk) != chunk.size())
        return finish(Outcome::Failed, m_out->errorString());

    // A modal progress dialog lets events in here: a cancel or a change is seen next turn.
    if (m_progress)
        m_progress->setValue(qMin(m_next, m_progress->maximum()));
    if (m_next >= m_rows && !m_cancelled && !m_changed)
        return finish(Outcome::Written);
    QTimer::singleShot(0, this, &GridExport::step);
}

void GridExport::finish(Outcome outcome, const QString &failure)
{
    m_done = true;
    QString why = failure;
    if (outcome == Outcome::Written) {
        if (m_file && !m_file->commit()) {
            outcome = Outcome::Failed;
            why = m_file->errorString();
        } else if (m_buffer) {
            QApplication::clipboard()->setText(QString::fromUtf8(m_buffer->data()));
        }
    } else if (m_file) {
        m_file->cancelWriting();
    }
    // Nothing of a file that was not completed stays on the disk.
    m_out.reset();
    m_file = nullptr;
    m_buffer = nullptr;
    if (m_progress)
        m_progress->hide();

    if (outcome == Outcome::Failed) {
        QWidget *owner = m_view ? ownerOf(m_view) : nullptr;
        DialogService::instance().message(
            owner, DialogService::Icon::Critical,
            (m_copying ? QStringLiteral("The grid was not copied. %1")
                       : QStringLiteral("The grid was not exported; nothing was written. %1"))
                .arg(why),
            QStringLiteral(" Export to CSV"));
    }
    emit finished(outcome);
    // Off the grid at once, so a new export of it may start before this one is deleted.
    setParent(nullptr);
    deleteLater();
}

} // namespace ll
