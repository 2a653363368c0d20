#pragma once

#include "data/Import.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QAction;
class QPushButton;
class QWidget;

namespace ll {

class Database;

// "Import from File..." and "Undo Last Import" of a master list window: two buttons for the
// window's row of buttons, and the same two items in its list's menu, beside the export.
class MasterImport final : public QObject {
    Q_OBJECT
public:
    // `reread` reads the window's list again after an import or an undo.
    MasterImport(QWidget *window, QAbstractItemView *grid, import::Target target, std::function<void()> reread);

    QPushButton *importButton() const { return m_importButton; }
    QPushButton *undoButton() const { return m_undoButton; }

    // Offers undo when the list's last import can be undone, as read on `db`.
    void readLastImport(Database &db);
    // While a row is being edited neither is offered.
    void setEditing(bool editing);

private:
    void importClick();
    void undoClick();
    void updateEnabled();

    QWidget *m_window;
    import::Target m_target;
    std::function<void()> m_reread;
    QPushButton *m_importButton;
    QPushButton *m_undoButton;
    QAction *m_importAction;
    QAction *m_undoAction;
    std::optional<import::LastImport> m_last;
    bool m_editing = false;
};

} // namespace ll
