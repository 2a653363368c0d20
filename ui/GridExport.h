#pragma once

#include <QAbstractItemView>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QVector>

#include <memory>

class QAbstractItemModel;
class QBuffer;
class QIODevice;
class QSaveFile;

namespace ll {

// Every grid (table or tree view) inside a registered window gets the context menu
// "Export to CSV..." (Ctrl+Shift+E) and "Copy": grids there now and grids made later.
void watchGridsOf(QWidget *window);

// A value in the form it is stored in rather than as a grid shows it: amounts as plain
// decimals (four places at most), dates as ISO 8601, numbers without grouping; null is empty.
QString storedText(const QVariant &value);
// One CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a line break.
QByteArray csvField(const QString &text);
// The whole grid as CSV text without a byte order mark, built at once (for small grids and tests).
QByteArray gridCsv(const QAbstractItemView *view);

// Writes what a grid shows as CSV, a slice of rows per turn of the event loop, so the window
// keeps painting and a large grid can be cancelled. Reads the grid's own model as it goes:
// no second copy of the rows is held. Nothing is written when it is cancelled, fails, or the
// grid changes under it. Deletes itself when done.
class GridExport final : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Written, Cancelled, Failed };

    // UTF-8 with a byte order mark to `path`, replaced only once complete.
    static GridExport *toFile(QAbstractItemView *view, const QString &path);
    // The same text on the clipboard.
    static GridExport *toClipboard(QAbstractItemView *view);

    ~GridExport() override;
    void cancel();
    QProgressDialog *progressDialog() const { return m_progress; }

signals:
    void finished(ll::GridExport::Outcome outcome);

private:
    GridExport(QAbstractItemView *view, QObject *parent);
    bool begin(std::unique_ptr<QIODevice> out, const QString &label);
    void step();
    void writeRow(int row, QByteArray &line) const;
    void finish(Outcome outcome, const QString &failure = {});
    void gridChanged();

    QPointer<QAbstractItemView> m_view;
    QPointer<QAbstractItemModel> m_model;
    QVector<int> m_columns; // logical columns in the order shown
    std::unique_ptr<QIODevice> m_out;
    QSaveFile *m_file = nullptr; // m_out when writing a file
    QBuffer *m_buffer = nullptr; // m_out when copying
    QPointer<QProgressDialog> m_progress;
    int m_rows = 0;
    int m_next = 0;
    bool m_cancelled = false;
    bool m_changed = false;
    bool m_done = false;
    bool m_copying = false;
};

} // namespace ll
