#pragma once

#include "reportengine/ReportData.h"

#include <QString>
#include <QVariantList>
#include <QVector>

#include <memory>

namespace ll {

class Database;
class Progress;

// One report data source (DataEnvironment1 .. DataEnvironment11): a connection to the
// configured database, and its named commands. Each exists at most once per run and is
// shared by every report and window that uses it. A run reads the database configured when
// it runs: once another file is chosen, nothing is read from the one before.
//
// Every failure (no file, a file that will not open, a command that fails, parameters that
// cannot be read) is thrown as ll::DbError with a message meant for the user.
class DataEnvironment final {
public:
    // Creates the data source on first use (1..11); later calls return the same one.
    static DataEnvironment &get(int number);
    // The data source when it exists, else null; never creates one.
    static DataEnvironment *find(int number);
    // Discards the data source and closes its connection; the next get() creates it anew
    // from the location configured then. References obtained earlier must not be used.
    static void release(int number);
    // Releases every data source, as when another database is chosen: no connection to the
    // file before stays open.
    static void releaseAll();

    ~DataEnvironment();
    DataEnvironment(const DataEnvironment &) = delete;
    DataEnvironment &operator=(const DataEnvironment &) = delete;

    bool resultOpen(const QString &command) const;
    // Closes the result; the command keeps its text and parameters.
    void closeResult(const QString &command);
    // Table commands take a table name with an optional condition, SQL commands a SELECT.
    // A new text starts without parameters.
    void setCommandText(const QString &command, const QString &text);
    QString commandText(const QString &command) const;
    // The values of the command's parameters, in order: shaped commands take them as their
    // parameters, table and SQL commands bind them to the "?" marks of the text. They stay
    // with the command until they are set again or its text changes, so that a report that
    // runs a closed command (its show) runs it with what the caller set.
    void setParameters(const QString &command, const QVariantList &params);
    QVariantList parameters(const QString &command) const;
    // Runs the command with these parameters, which it keeps; its result replaces the
    // previous one. The result is a snapshot: every row is read before run() returns, and
    // no read stays open on the file.
    void run(const QString &command, const QVariantList &params);
    // Runs the command with the parameters it has. Given a progress, the read stops with a
    // DbError soon after that progress is cancelled, leaving the result closed.
    void run(const QString &command, const Progress *progress = nullptr);
    std::shared_ptr<const RowSet> result(const QString &command) const; // null when closed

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
        QVariantList params;
        std::shared_ptr<const RowSet> result;
    };

    DataEnvironment(int number, QString location);
    QString name() const;
    Command &command(const QString &name);
    const Command *findCommand(const QString &name) const;
    Database &connection();
    std::shared_ptr<const RowSet> execute(const Command &command);

    int m_number;
    QString m_location;
    std::shared_ptr<Database> m_db;
    QVector<Command> m_commands;
};

} // namespace ll
