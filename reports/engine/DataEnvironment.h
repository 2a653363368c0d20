#pragma once

#include "reports/engine/ReportData.h"

#include <QString>
#include <QVariantList>
#include <QVector>

#include <algorithm>
#include <memory>

namespace ll {

class Database;

// One report data source (DataEnvironment1 .. DataEnvironment11): a connection to the
// database file configured when it was created, and its named commands. Each exists at
// most once per run and is shared by every report and window that uses it.
//
// Every failure (no file, a file that will not open, a command that fails, parameters that
// cannot be read) is thrown as ll::DbError with a message meant for the user.
class DataEnvironment final {
public:
    // Creates the data source on first use (1..11); later calls return the same one.
    static DataEnvironment &get(int number);
    // Discards the data source and closes its connection; the next get() creates it anew
    // from the location configured then. References obtained earlier must not be used.
    static void release(int number);

    ~DataEnvironment();
    DataEnvironment(const DataEnvironment &) = delete;
    DataEnvironment &operator=(const DataEnvironment &) = delete;

    bool resultOpen(const QString &command) const;
    void closeResult(const QString &command);
    // Table commands take a table name with an optional condition, SQL commands a SELECT.
    void setCommandText(const QString &command, const QString &text);
    QString commandText(const QString &command) const;
    // Runs the command; its result replaces the previous one. Shaped commands take their
    // parameters in order; table and SQL commands bind them to the "?" marks of the text.
    void run(const QString &command, const QVariantList &params = {});
    std::shared_ptr<const RowSet> result(const QString &command) const; // null when closed

    // Table and SQL commands read their rows this many at a time while a report reads
    // them, holding only a few windows; a result no longer than one window is read whole.
    // Takes effect at the next run.
    void setRowWindow(int rows) { m_rowWindow = std::max(1, rows); }
    int rowWindow() const { return m_rowWindow; }
    static constexpr int kDefaultRowWindow = 256;

private:
    enum class CommandKind { Table, Sql, Shaped };
    enum class Shape { None, ProjectMaterials, ProjectProgress, LogByEmployee, LogByClient,
                       ProjectTasks };
    struct Command {
        QString name;
        CommandKind kind = CommandKind::Table;
        Shape shape = Shape::None;
        QString designedText;
        QString text;
        std::shared_ptr<const RowSet> result;
    };

    DataEnvironment(int number, QString location);
    QString name() const;
    Command &command(const QString &name);
    const Command *findCommand(const QString &name) const;
    Database &connection();
    std::shared_ptr<const RowSet> execute(const Command &command, const QVariantList &params);
    std::shared_ptr<const RowSet> windowed(const Command &command, const QString &statement,
                                           const QVariantList &params);

    int m_number;
    QString m_location;
    std::shared_ptr<Database> m_db;
    QVector<Command> m_commands;
    int m_rowWindow = kDefaultRowWindow;
};

} // namespace ll
