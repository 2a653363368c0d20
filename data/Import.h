#pragma once

#include "Value.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace ll {
class Database;
}

// Import of a master list (materials, clients, employees) from a spreadsheet file, in two
// passes over the file: check() reads it, maps its columns, finds every row that cannot be
// taken and what each other row would do, and keeps what the preview shows; run() reads it
// again and writes what was checked in one transaction, refusing when the file or another
// user's rows changed in between. Neither keeps the file's rows in memory beyond the
// preview's first few and the refused ones; what grows with a file is the check's set of
// codes or names, for duplicates within it. The last import of a list can be undone while
// its rows are untouched.
namespace ll::import {

enum class Target { Materials, Clients, Employees };
// What happens to a row of the file whose material code, client or employee name is
// already in the list.
enum class Existing { Update, Skip, AddNew };
// Where a material's sale price comes from.
enum class Pricing { FileSalePrice, FromMarkUp };

struct Field {
    QString column;
    QString caption; // as the window's grid or entry field names it
    Kind kind;
};

// The columns of the target's table an import can fill, in the table's order.
QVector<Field> fieldsOf(Target target);
QString tableOf(Target target);
// The column a row of the file is matched by: Code, Client or Emp_Name.
QString matchColumnOf(Target target);
// "material", "client", "employee".
QString nounOf(Target target);

// The mapping of a file's columns to fields: for each column of the file the field's index
// in fieldsOf(), or -1 when the column is not imported.
using Mapping = QVector<int>;
// The mapping guessed from the file's headings: a heading that names a field (its column,
// its caption in the window, or a common word for it, in any case and spacing) maps to it;
// each field takes the first heading that names it.
Mapping guessMapping(Target target, const QStringList &headings);

struct Options {
    Target target = Target::Materials;
    Mapping mapping;
    Existing existing = Existing::Update;
    Pricing pricing = Pricing::FileSalePrice;
    QLocale locale; // how amounts and numbers are written in the file
    QString sheet;  // of a workbook; empty for the first
};

// The headings of a file: its first row that is not empty. Empty, with *error set, when the
// file cannot be read.
QStringList headingsOf(const QString &path, const QString &sheet, QString *error);

// Reads a mapping file of the command-line tool into `options`, over the guessed mapping:
// lines "Field = heading" (a field by its column or caption, a heading of the file; nothing
// after "=" leaves the field out), "existing = update|skip|add", "price = file|markup",
// "locale = de_DE", "sheet = name"; "#" begins a comment. False with *error for a line it
// cannot take.
bool readMappingFile(const QString &path, const QStringList &headings, Options &options, QString *error);

struct Counts {
    int added = 0;
    int updated = 0;
    int unchanged = 0;
    int skipped = 0; // existing rows left as they are by the Skip rule
    int refused = 0;
};

// A row of the file that cannot be imported, and why.
struct Refusal {
    int row = 0; // as a spreadsheet numbers it
    QString reason;
    QStringList cells;
};

// Told how far a pass is (`done` of `total`, in bytes of the file); returns false to cancel.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// What the preview shows, and what run() checks the file against.
struct Checked {
    // Set when the file cannot be imported at all (not readable, no spreadsheet, a field that
    // must be filled has no column); nothing else then counts.
    QString problem;
    bool cancelled = false;
    QStringList headings;
    QVector<QStringList> firstRows; // the first rows after the headings
    QStringList sheets;             // of a workbook
    Counts counts;
    QVector<Refusal> refusals;      // in row order; at most kMaxListed of them
    static constexpr int kPreviewRows = 100;
    static constexpr int kMaxListed = 10000;

    // What run() must find again, one entry a part of the file (its rows read together, in
    // file order): the part's cells and what the list held for its rows, as fingerprints.
    // With a few bytes a part and no entry a row, a long file costs no memory per row.
    struct Part {
        quint64 cells = 0;
        quint64 list = 0;
        // Sums over the part's rows of a number for what the list held for each, plain and
        // weighted by the row's place: when one row's changes, the two differences name it.
        quint32 listSum = 0;
        quint32 listWeighted = 0;
        int rows = 0;
    };
    QVector<Part> parts;
    QVector<int> duplicates; // the data rows (counted from 0) whose code or name another row has too
    Options options;
    QString path;

    bool importable() const { return problem.isEmpty() && !cancelled; }
};

// Reads the file with the headings found in its first non-empty row. With no mapping in
// `options` the guessed one is used (and kept in the result's options).
Checked check(Database &db, const QString &path, const Options &options, const Progress &progress = {});

struct Outcome {
    bool written = false;
    bool cancelled = false;
    QString failure; // why nothing was written
    Counts counts;
};

// Writes what check() found, in one transaction: all accepted rows or none. Refuses, writing
// nothing, when the file or a row of the list it touches changed since the check.
Outcome run(Database &db, const Checked &checked, const Progress &progress = {});

struct LastImport {
    QString file;
    QDateTime time;
    int added = 0;
    int updated = 0;
};

// The last import of the target's list, while it can be offered for undoing.
std::optional<LastImport> lastImport(Database &db, Target target);

// Undoes the last import in one transaction: the rows it added are deleted and the rows it
// updated get their earlier values back. Refuses, changing nothing, when any of those rows
// was changed or deleted since; returns why, or an empty text when it was undone.
QString undoLastImport(Database &db, Target target, Counts *undone = nullptr, const Progress &progress = {});

// A refusal list as CSV text (row, reason, then the row's cells), for the user to correct.
QByteArray refusalsCsv(const Checked &checked);

} // namespace ll::import
