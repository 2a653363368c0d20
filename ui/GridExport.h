#pragma once

#include "ui/LongTask.h"
#include "ui/SheetWriter.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

class QAbstractItemModel;

namespace ll {

// Every grid (table or tree view) inside a registered window gets the context menu
// "Export to CSV..." (Ctrl+Shift+E), "Export to Excel..." and "Copy": grids there now and
// grids made later.
void watchGridsOf(QWidget *window);

// The whole grid as CSV text without a byte order mark, built at once (for small grids and tests).
QByteArray gridCsv(const QAbstractItemView *view);

// Writes what a grid shows, a slice of rows per turn of the event loop, so the window keeps
// painting and a large grid can be cancelled. Reads the grid's own model as it goes: no
// second copy of the rows is held. Nothing is written when it is cancelled, fails, or the
// grid changes under it. Deletes itself when done.
class GridExport final : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Written, Cancelled, Failed };
    enum class FileType { Csv, Excel };

    // To `path`, replaced only once complete.
    static GridExport *toFile(QAbstractItemView *view, const QString &path, FileType type = FileType::Csv);
    // Tab-separated text on the clipboard, with the CSV form beside it.
    static GridExport *toClipboard(QAbstractItemView *view);

    ~GridExport() override;
    void cancel();
    ProgressDialog *progressDialog() const { return m_dialog; }

    // For tests: the job stops before the row at `row` (in the grid's order) and emits
    // held(), going on only at resume(), so a test can act at a known point of the work.
    void holdBefore(int row) { m_holdAt = row; }
    void resume();

signals:
    void held(int row);
    void finished(ll::GridExport::Outcome outcome);

private:
    GridExport(QAbstractItemView *view, QObject *parent);
    bool begin(std::unique_ptr<SheetWriter> writer, const QString &label);
    void step();
    void commit();
    void finish(Outcome outcome, const QString &failure = {});
    void gridChanged();
    QString title() const;

    QPointer<QAbstractItemView> m_view;
    QPointer<QAbstractItemModel> m_model;
    QVector<int> m_columns; // logical columns in the order shown
    std::unique_ptr<SheetWriter> m_writer;
    std::unique_ptr<LongTask> m_committing; // puts a finished file in place, off the interface thread
    Progress m_progress;
    QPointer<ProgressDialog> m_dialog;
    FileType m_type = FileType::Csv;
    int m_rows = 0;
    int m_next = 0;
    int m_holdAt = -1;
    bool m_holding = false;
    bool m_changed = false;
    bool m_done = false;
    bool m_copying = false;
};

} // namespace ll
