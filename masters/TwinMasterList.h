#pragma once

#include "data/Import.h"
#include "data/RecordModel.h"
#include "masters/MasterListing.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ll {

class Binder;
class MasterImport;
class RecordSource;

// One entry field of a twin list: its design name, caption, tool tip and column.
struct TwinField {
    QString name;
    QString caption;
    QString toolTip;
    QString column;
};

// What tells the clients window from the employees window: design names, captions, sizes
// and query texts. Everything else the two windows do alike, in TwinMasterList.
struct TwinDesign {
    QString windowName;
    QString caption;
    QString banner;
    int widthTwips = 0;
    int heightTwips = 0;
    QString recordSource;
    QString frame;
    QString addTitle;  // the frame's caption in add mode
    QString editTitle; // and while editing
    TwinField first;
    TwinField second;
    QString add;
    QString addTip;
    QString saveTip;
    QString grid;
    QString gridCaption;
    QVector<GridColumn> columns;
    QString del;
    QString deleteTip;
    QString close;     // shown in add mode
    QString editClose; // shown while editing
    QString closeTip;
    QString idField;
    QString listQuery;
    QString editQuery; // followed by the row's ID
    QString deleteQuestion;
    MasterListing listing = MasterListing::Clients;
    import::Target importTarget = import::Target::Clients;
    // Opens the window again after it closed itself (WindowRegistry::open of its type).
    void (*openAgain)() = nullptr;
};

// A master list of two text columns: add a row, edit or delete the selected one, print a
// listing. frmClnt and frmEmp are this window, each with its own TwinDesign.
class TwinMasterList : public QWidget {
    Q_OBJECT
public:
    ~TwinMasterList() override;

    // Sizes and places the window and reads the list; false when the database file is
    // missing (the message has been shown) or cannot be read.
    bool load();

    // The design controls under the part they play in both windows; each carries its
    // window's design name as objectName.
    QLabel *banner = nullptr;
    QGroupBox *frame = nullptr;
    QLabel *firstLabel = nullptr;
    QLineEdit *firstField = nullptr;
    QLabel *secondLabel = nullptr;
    QLineEdit *secondField = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *saveButton = nullptr;
    QTableView *grid = nullptr;
    QPushButton *printButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *editCloseButton = nullptr;
    QLineEdit *idField = nullptr;
    RecordSource *records = nullptr;

protected:
    TwinMasterList(TwinDesign design, QWidget *parent);

private:
    void fieldChange();
    void idFieldChange();
    void addClick();
    void editClick();
    void saveClick();
    void deleteClick();
    void printClick();
    void closeClick();
    void editCloseClick();

    QList<QPair<QString, QVariant>> fieldValues() const;
    void showCurrentId();
    void setEditMode(bool editing);
    // Closes the window and opens it again in add mode with the full list.
    void reopen();

    void reread();

    TwinDesign m_design;
    Binder *m_binder = nullptr;
    MasterImport *m_import = nullptr;
    bool m_editing = false;
};

} // namespace ll
