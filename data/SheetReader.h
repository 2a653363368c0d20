#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace ll {

// A spreadsheet read one row at a time, so that a long file never sits in memory whole:
// CSV text (any of the usual delimiters, UTF-8 with or without a byte order mark, UTF-16
// with one, else the local 8-bit encoding) or one sheet of an Excel workbook (.xlsx).
// Whatever the file holds, a reader ends with a row or with a reason, never with a crash.
class SheetReader {
public:
    virtual ~SheetReader() = default;

    // The next row's cells as text, in column order (empty cells in between are empty
    // strings). False at the end of the sheet, or when the file turns out to be damaged;
    // error() then says why.
    virtual bool next(QStringList &cells) = 0;
    // The row number of the row next() gave, as a spreadsheet numbers it (the first is 1).
    int rowNumber() const { return m_row; }
    QString error() const { return m_error; }
    // How far the reading is, in bytes of the file (or of the sheet inside a workbook).
    virtual qint64 position() const = 0;
    virtual qint64 size() const = 0;

    // The most a cell and a row may hold: what a worksheet holds too. Beyond them the file is
    // taken for something other than a spreadsheet.
    static constexpr int kMaxCellLength = 32767;
    static constexpr int kMaxColumns = 16384;
    static constexpr qsizetype kMaxRowLength = 4 * 1024 * 1024;

protected:
    int m_row = 0;
    QString m_error;
};

// Opens the file for reading. A workbook is known by its content, not its name; `sheet`
// names the sheet of a workbook to read (empty for the first) and is ignored for CSV. Null,
// with *error set, when the file cannot be read or is no spreadsheet.
std::unique_ptr<SheetReader> openSheet(const QString &path, const QString &sheet, QString *error);

// The names of a workbook's sheets in their order; empty for a CSV file or one that cannot
// be read.
QStringList sheetNames(const QString &path);

} // namespace ll
