#pragma once

#include "data/Import.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ll {

class LongTask;

// The preview of an import: the file's first rows, the mapping of its columns to the list's
// fields (guessed from the headings, changeable), the rule for rows already in the list, for
// materials where the sale price comes from, and every row that cannot be taken with the
// reason. Each change checks the file again off the interface thread; Import writes what the
// last check showed. Nothing is written before Import.
class ImportDialog final : public QDialog {
    Q_OBJECT
public:
    ImportDialog(QWidget *window, import::Target target, const QString &path);
    ~ImportDialog() override;

    // Checks the file with the guessed mapping; the dialog fills in when that is done.
    void start();
    // The check or the import under way, if any (for tests, which wait for it).
    LongTask *task() const { return m_task; }

    QLabel *lblFile = nullptr;
    QComboBox *cboSheet = nullptr;
    QComboBox *cboLocale = nullptr;
    QComboBox *cboExisting = nullptr;
    QComboBox *cboPrice = nullptr; // materials only
    QTableWidget *tblMapping = nullptr;
    QTableWidget *tblPreview = nullptr;
    QLabel *lblSummary = nullptr;
    QTableWidget *tblRefused = nullptr;
    QPushButton *cmdExportRefused = nullptr;
    QPushButton *cmdImport = nullptr;
    QPushButton *cmdCancel = nullptr;

signals:
    // The list was written; the window reads it again.
    void imported();

private:
    void optionChanged();
    void cmdImportClick();
    void cmdExportRefusedClick();

    import::Options options() const;
    void check();
    void showChecked();
    void fillMapping();
    void setBusy(bool busy);

    QWidget *m_window;
    import::Target m_target;
    QString m_path;
    QString m_location;
    QString m_password;
    std::shared_ptr<import::Checked> m_checked;
    LongTask *m_task = nullptr;
    bool m_filling = false;
    bool m_recheck = false;
};

} // namespace ll
