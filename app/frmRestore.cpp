/*
 * Builds the modal dialog that lists backup copies in a table, one row per copy, with its date,
 * size and a count for each of the database's tables. Copies and their contents are matched by
 * index. The count columns are named after the first copy whose contents have rows. Restore
 * accepts the dialog and Cancel rejects it. After exec the caller reads chosen(), which maps the
 * selected row back to the path in m_copies.
 */
#include "app/frmRestore.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ll {

frmRestore::frmRestore(QWidget *parent, const QString &location, const QList<backup::Copy> &copies,
                       const QList<backup::Contents> &contents)
    : QDialog(parent), m_copies(copies)
{
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("Restore from Backup"));
    lblInfo = new QLabel(QStringLiteral("Choose the copy to put in place of %1. The database as it is now is kept as "
                                        "a backup copy first. Nobody else may have the database open meanwhile.")
                             .arg(location),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);

    // Only the first copy with rows names the count columns. Every other copy's counts are placed
    // by position, and any beyond the header count are dropped by the t + 2 bound further down.
    QStringList headers{QStringLiteral("Copy of"), QStringLiteral("Size")};
    for (const backup::Contents &c : contents)
        if (!c.rows.isEmpty()) {
            for (const auto &[what, count] : c.rows)
                headers << what;
            break;
        }
    grdCopies = new QTableWidget(int(copies.size()), int(headers.size()), this);
    grdCopies->setObjectName(QStringLiteral("grdCopies"));
    grdCopies->setHorizontalHeaderLabels(headers);
    grdCopies->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    grdCopies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCopies->verticalHeader()->hide();
    const QLocale locale;
    for (int r = 0; r < copies.size(); ++r) {
        const backup::Copy &copy = copies.at(r);
        QString day = locale.toString(copy.day, QLocale::LongFormat);
        if (copy.beforeRestore)
            day += QStringLiteral(" (before a restore)");
        grdCopies->setItem(r, 0, new QTableWidgetItem(day));
        grdCopies->setItem(r, 1, new QTableWidgetItem(locale.formattedDataSize(copy.size)));
        // value() returns an empty Contents when there are fewer contents than copies, so such a
        // row shows only its date and size.
        const backup::Contents &c = contents.value(r);
        if (!c.error.isEmpty()) {
            grdCopies->setItem(r, 2, new QTableWidgetItem(c.error));
            // An error spans all the count columns. qMax keeps the span at least 1 when there are
            // only the two fixed columns: two headers give 2 - 2 = 0, and the span becomes 1.
            grdCopies->setSpan(r, 2, 1, qMax(1, int(headers.size()) - 2));
            continue;
        }
        for (int t = 0; t < c.rows.size() && t + 2 < headers.size(); ++t) {
            auto *item = new QTableWidgetItem(locale.toString(c.rows.at(t).second));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdCopies->setItem(r, t + 2, item);
        }
    }
    grdCopies->resizeColumnsToContents();
    // The first row is preselected, so Restore works without a click.
    if (!copies.isEmpty())
        grdCopies->selectRow(0);

    cmdRestore = new QPushButton(QStringLiteral("&Restore"), this);
    cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdRestore, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRestore);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(grdCopies);
    layout->addLayout(buttons);
    resize(720, 360);
}

QString frmRestore::chosen() const
{
    const int row = grdCopies->currentRow();
    const QList<QTableWidgetItem *> selected = grdCopies->selectedItems();
    // Both a current row and a selection are required. A row past the end of m_copies yields an
    // empty path through value().
    return selected.isEmpty() || row < 0 ? QString() : m_copies.value(row).path;
}

} // namespace ll
