#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ll {

class Binder;
class MasterImport;
class PopupCombo;
class RecordSource;

// The materials master list: code, description, prices with their mark-up, supplier and
// location of each material.
class frmMat final : public QWidget {
    Q_OBJECT
public:
    explicit frmMat(QWidget *parent = nullptr);
    ~frmMat() override;

    // Sizes and places the window and reads the list and the suppliers; false when the
    // database file is missing (the message has been shown) or cannot be read.
    bool load();

    QLabel *Label12 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtMatCode = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtMat = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *txtMatPurchase = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *txtMatPercent = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtMatSale = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *txtLoc = nullptr;
    QLabel *Label5 = nullptr;
    PopupCombo *dbcSupplier = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdSave = nullptr;
    QTableView *dbgMat = nullptr;
    QPushButton *cmdPnt = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdDel = nullptr;
    QPushButton *cmdClose = nullptr;
    QPushButton *cmdClsE = nullptr;
    QLineEdit *txtMat2 = nullptr;
    RecordSource *dtaMat = nullptr;
    RecordSource *dtaMat2 = nullptr;

private:
    void txtRequiredChange();
    void txtPriceChange();
    void txtMat2Change();
    void dbcSupplierClick();
    void dbcSupplierChange();
    void cmdAddClick();
    void cmdEditClick();
    void cmdSaveClick();
    void cmdDelClick();
    void cmdPntClick();
    void cmdCloseClick();
    void cmdClsEClick();
    void dbgMatHeadClick(const QString &column);

    void showCurrentMaterial();
    void readSuppliers(const QString &query);
    void clearFields();
    void setEditMode(bool editing);
    // The values of the entry fields for the columns of a Materials row.
    QList<QPair<QString, QVariant>> fieldValues() const;
    // Closes the window and opens it again in add mode with the full list.
    void reopen();

    // Reads the list and the suppliers again, after an import or its undo.
    void reread();

    Binder *m_binder = nullptr;
    MasterImport *m_import = nullptr;
    bool m_editing = false;
    bool m_suppliersUnread = false;
};

} // namespace ll
