#pragma once

#include "data/Backup.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ll {

// Restore from Backup's choice: the copies of the database, newest first, with their date,
// size and the rows of the main tables; Restore takes the one selected.
class frmRestore final : public QDialog {
    Q_OBJECT
public:
    frmRestore(QWidget *parent, const QString &location, const QList<backup::Copy> &copies,
               const QList<backup::Contents> &contents);

    // The file of the copy chosen; empty while none is selected.
    QString chosen() const;

    QLabel *lblInfo = nullptr;
    QTableWidget *grdCopies = nullptr;
    QPushButton *cmdRestore = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    QList<backup::Copy> m_copies;
};

} // namespace ll
