#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace ll {

// One cell of an exported grid and what a spreadsheet should take it for. `value` is the
// stored value: QString for text, a number, Money, QDate, or the stored yes/no (-1/0, or bool).
struct SheetCell {
    enum class Type { Empty, Text, Number, Money, Date, YesNo };
    Type type = Type::Empty;
    QVariant value;
};

// A value in the form it is stored in rather than as a grid shows it: amounts as plain
// decimals (four places at most), dates as ISO 8601, numbers without grouping; null is empty.
QString storedText(const QVariant &value);

// A text cell as it must reach a spreadsheet so that it is never taken for a formula: one
// leading ' before a text that starts with = + - @, a tab or a carriage return, or with a '
// already. Taking one leading ' away from a text cell that has one gives the text back.
QString spreadsheetText(const QString &text);
// The text a cell is written as in CSV or tab-separated text: the rule above for text
// cells, the stored form for every other kind.
QString cellText(const SheetCell &cell);
// One field of delimited text: quoted, with its quotes doubled, when it holds the separator,
// a quote or a line break.
QByteArray delimitedField(const QString &text, char separator = ',');

// Where an export's rows go, in order: the headings first, then every row. A writer that
// fails keeps its reason in error(); nothing of it shows at its target until commit().
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    // `widths` are the grid's column widths in pixels, for formats that keep them.
    virtual bool writeHeader(const QStringList &titles, const QVector<int> &widths) = 0;
    virtual bool writeRow(const QVector<SheetCell> &cells) = 0;
    // Puts the file in place of its target. It may take a while and touches no widget, so
    // it may run off the interface thread. A writer destroyed before a successful commit
    // leaves no file behind and the target as it was.
    virtual bool commit() = 0;
    QString error() const { return m_error; }

protected:
    QString m_error;
};

// UTF-8 CSV with a byte order mark (spreadsheets then read it as UTF-8), written beside
// `path` and renamed over it at commit. Null, with *error set, when it cannot be begun.
std::unique_ptr<SheetWriter> csvFileWriter(const QString &path, QString *error);
// An Excel workbook of one sheet: real numbers, amounts in the currency format, dates,
// yes/no as true/false; the headings bold and frozen. Rows go to disk as they come.
std::unique_ptr<SheetWriter> xlsxFileWriter(const QString &path, QString *error);

// What Copy puts on the clipboard: tab-separated text, which a spreadsheet pastes into
// columns, and the same rows as CSV.
class ClipboardSheet final : public SheetWriter {
public:
    bool writeHeader(const QStringList &titles, const QVector<int> &widths) override;
    bool writeRow(const QVector<SheetCell> &cells) override;
    bool commit() override { return true; }
    const QByteArray &tabText() const { return m_tabs; }
    const QByteArray &csvText() const { return m_csv; }

private:
    void append(const QStringList &texts);
    QByteArray m_tabs;
    QByteArray m_csv;
};

} // namespace ll
