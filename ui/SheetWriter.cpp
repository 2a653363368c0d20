/*
 * Turns grid cells into CSV, workbook or clipboard text through one SheetWriter interface: a
 * writer is opened, given the header once, then the rows one by one, and finally committed. Both
 * file writers build the new file aside and put it in place only at commit, CSV through a save
 * file, the workbook through a temporary name beside the target that is synced and renamed; a
 * writer dropped before commit leaves the target as it was. storedText, spreadsheetText, cellText
 * and delimitedField hold the shared text rules: how a value reads as plain text, how text is kept
 * from being read as a formula, and how a field is quoted for its separator.
 */
#include "ui/SheetWriter.h"

#include "data/Money.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ll {

namespace {

// Rows gather in memory and go to the file once this many bytes wait, so a large export makes few
// write calls.
constexpr qsizetype kFlushBytes = 64 * 1024;

QString notWritten(const QString &path, const QString &why)
{
    return QStringLiteral("The file %1 could not be written: %2").arg(QDir::toNativeSeparators(path), why);
}

// Renaming over a device or a folder would replace it; only a plain file (or none) is a target.
bool isWritableTarget(const QString &path, QString *error)
{
    const QFileInfo target(path);
    // A target that does not exist yet is accepted, since the file is made at commit.
    if (!target.exists() || target.isFile())
        return true;
    *error = notWritten(path, QStringLiteral("it is not a plain file."));
    return false;
}

class CsvFileWriter final : public SheetWriter {
public:
    explicit CsvFileWriter(const QString &path) : m_file(path) {}

    bool open(QString *error)
    {
        if (!isWritableTarget(m_file.fileName(), error))
            return false;
        if (!m_file.open(QIODevice::WriteOnly)) {
            *error = notWritten(m_file.fileName(), m_file.errorString());
            return false;
        }
        // The chunk starts with these bytes, so they reach the file ahead of the header at the
        // first flush.
        m_chunk = "\xEF\xBB\xBF";
        return true;
    }

    bool writeHeader(const QStringList &titles, const QVector<int> &) override
    {
        for (qsizetype i = 0; i < titles.size(); ++i) {
            if (i)
                m_chunk += ',';
            // Titles get the same formula guard as text cells; the column widths are of no use in
            // CSV and are ignored.
            m_chunk += delimitedField(spreadsheetText(titles[i]));
        }
        m_chunk += "\r\n";
        return flush(false);
    }

    bool writeRow(const QVector<SheetCell> &cells) override
    {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                m_chunk += ',';
            m_chunk += delimitedField(cellText(cells[i]));
        }
        m_chunk += "\r\n";
        return flush(false);
    }

    bool commit() override
    {
        // The last, partial chunk is written whatever its size before the save file replaces the
        // target.
        if (!flush(true))
            return false;
        if (!m_file.commit()) {
            m_error = notWritten(m_file.fileName(), m_file.errorString());
            return false;
        }
        return true;
    }

private:
    bool flush(bool all)
    {
        // Below the threshold nothing is written yet. For example, a 200-byte row added to 65,400
        // waiting bytes passes 65,536, and the whole chunk goes out at once.
        if (!all && m_chunk.size() < kFlushBytes)
            return true;
        if (m_file.write(m_chunk) != m_chunk.size()) {
            m_error = m_file.errorString();
            return false;
        }
        m_chunk.clear();
        return true;
    }

    // Not committed: the save file removes its temporary file when it goes.
    QSaveFile m_file;
    QByteArray m_chunk;
};

// The locale's currency pattern as a spreadsheet number format: symbol and sign where the
// locale puts them, two decimals shown (the cell keeps all four).
QByteArray currencyFormat(const QLocale &locale)
{
    // The locale's own text for one, such as 1.00, is looked for inside its currency text for +1
    // and for -1; whatever stands before and after it becomes a quoted prefix and suffix around
    // #,##0.00. Where +1 reads $1.00 the positive section is "$"#,##0.00, and double quotes inside
    // a symbol are dropped so the quoting holds.
    const QString one = locale.toString(1.0, 'f', 2);
    const auto side = [&](double sign) {
        const QString pattern = locale.toCurrencyString(sign, QString(), 2);
        const qsizetype at = pattern.indexOf(one);
        if (at < 0)
            return QString();
        const auto quoted = [](const QString &text) {
            return text.isEmpty() ? text : QLatin1Char('"') + QString(text).remove(QLatin1Char('"')) + QLatin1Char('"');
        };
        return quoted(pattern.left(at)) + QStringLiteral("#,##0.00") + quoted(pattern.mid(at + one.size()));
    };
    const QString positive = side(1.0);
    const QString negative = side(-1.0);
    // If the number cannot be found in either pattern, a plain two-decimal format without any
    // symbol is used.
    if (positive.isEmpty() || negative.isEmpty())
        return QByteArrayLiteral("#,##0.00");
    // The positive and negative sections are joined by a semicolon, the way spreadsheet number
    // formats separate them.
    return (positive + QLatin1Char(';') + negative).toUtf8();
}

class XlsxFileWriter final : public SheetWriter {
public:
    explicit XlsxFileWriter(const QString &path) : m_target(path) {}

    ~XlsxFileWriter() override
    {
        if (m_book)
            lxw_workbook_free(m_book);
        // A temporary file that was never renamed into place is removed, so an abandoned export
        // leaves nothing beside the target.
        if (!m_committed && !m_temp.isEmpty())
            QFile::remove(m_temp);
    }

    bool open(QString *error)
    {
        if (!isWritableTarget(m_target, error))
            return false;
        // A free name beside the target, so that the finished file is renamed into place
        // on the same disk; the library makes the file itself when it closes the workbook.
        const QFileInfo target(m_target);
        // The leading dot and the random suffix give a hidden, unused name in the target's own
        // folder.
        QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
        if (!reserve.open()) {
            *error = notWritten(m_target, reserve.errorString());
            return false;
        }
        m_temp = reserve.fileName();
        reserve.close();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // each row goes to disk when the next begins
        m_book = workbook_new_opt(QFile::encodeName(m_temp).constData(), &options);
        // If either the book or the sheet cannot be made, m_sheet stays null and open() fails; the
        // destructor frees any book that was made.
        m_sheet = m_book ? workbook_add_worksheet(m_book, nullptr) : nullptr;
        if (!m_sheet) {
            *error = notWritten(m_target, QStringLiteral("the workbook could not be begun."));
            return false;
        }
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_money = workbook_add_format(m_book);
        // Money cells get the locale's currency pattern built by currencyFormat.
        format_set_num_format(m_money, currencyFormat(QLocale()).constData());
        m_date = workbook_add_format(m_book);
        format_set_num_format_index(m_date, 14); // the reader's own short date
        return true;
    }

    bool writeHeader(const QStringList &titles, const QVector<int> &widths) override
    {
        for (qsizetype c = 0; c < widths.size(); ++c)
            worksheet_set_column_pixels(m_sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(qMax(widths[c], 0)), nullptr);
        for (qsizetype c = 0; c < titles.size(); ++c)
            if (!ok(worksheet_write_string(m_sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(), m_bold)))
                return false;
        // The title row stays in view while scrolling, and data rows start at row 1.
        worksheet_freeze_panes(m_sheet, 1, 0);
        m_row = 1;
        return true;
    }

    bool writeRow(const QVector<SheetCell> &cells) override
    {
        // Rows count from 0 with the header at 0, so the last row that fits is LXW_ROW_MAX - 1;
        // one row more fails the whole export with advice to use CSV.
        if (m_row > LXW_ROW_MAX - 1) {
            m_error = QStringLiteral("A worksheet holds at most %L1 rows; export the list to CSV instead.").arg(LXW_ROW_MAX);
            return false;
        }
        for (qsizetype c = 0; c < cells.size(); ++c)
            if (!writeCell(lxw_col_t(c), cells[c]))
                return false;
        ++m_row;
        return true;
    }

    bool commit() override
    {
        const lxw_error closed = workbook_close(m_book);
        m_book = nullptr; // closing frees it, written or not
        if (closed != LXW_NO_ERROR) {
            m_error = notWritten(m_target, QString::fromUtf8(lxw_strerror(closed)));
            return false;
        }
        // On the disk before it takes the target's name, so a crash leaves the old file or the new.
        const QByteArray temp = QFile::encodeName(m_temp);
        // The file is opened again only to fsync it; rename then replaces any existing target in
        // one step, as both lie in the same folder.
        const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced || std::rename(temp.constData(), QFile::encodeName(m_target).constData()) != 0) {
            m_error = notWritten(m_target, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_committed = true;
        return true;
    }

private:
    bool ok(lxw_error result)
    {
        if (result == LXW_NO_ERROR)
            return true;
        // The cell-length error gets its own advice; any other library error keeps the library's
        // text.
        m_error = result == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED
            ? QStringLiteral("A cell holds more than 32,767 characters, more than a worksheet cell takes; "
                             "export the list to CSV instead.")
            : QString::fromUtf8(lxw_strerror(result));
        return false;
    }

    bool writeText(lxw_col_t column, QString text)
    {
        // A cell's text in a workbook is never read as a formula, so it needs no quote. The
        // format writes characters XML cannot carry as _xHHHH_, which readers undo; a text
        // that holds such a sequence itself gets its underscore escaped, so it reads back as typed.
        static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
        // For example, a text holding _x0041_ is written as _x005F_x0041_, which a reader turns
        // back into _x0041_ rather than into a single character.
        text.replace(escapeLike, QStringLiteral("_x005F_\\1"));
        return ok(worksheet_write_string(m_sheet, m_row, column, text.toUtf8().constData(), nullptr));
    }

    bool writeCell(lxw_col_t column, const SheetCell &cell)
    {
        switch (cell.type) {
        case SheetCell::Type::Empty:
            return true;
        case SheetCell::Type::Text:
            return writeText(column, cell.value.toString());
        case SheetCell::Type::Number: {
            const double number = cell.value.toDouble();
            // Infinity and NaN have no worksheet number, so they go in as text from storedText.
            if (!std::isfinite(number))
                return writeText(column, storedText(cell.value));
            return ok(worksheet_write_number(m_sheet, m_row, column, number, nullptr));
        }
        case SheetCell::Type::Money:
            // The nearest double to the exact amount reads back as the same four decimals.
            return ok(worksheet_write_number(m_sheet, m_row, column,
                                             double(cell.value.value<Money>().units()) / 10000.0, m_money));
        case SheetCell::Type::Date: {
            const QDate date = cell.value.toDate();
            // The worksheet calendar starts in March 1900 (its day 60 is a 29 February that never was).
            if (date < QDate(1900, 3, 1) || date > QDate(9999, 12, 31))
                return writeText(column, storedText(cell.value));
            lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0.0};
            return ok(worksheet_write_datetime(m_sheet, m_row, column, &when, m_date));
        }
        case SheetCell::Type::YesNo:
            // Any nonzero value counts as yes.
            return ok(worksheet_write_boolean(m_sheet, m_row, column, cell.value.toDouble() != 0 ? 1 : 0, nullptr));
        }
        // Reached only for a type value outside the enumeration, which writes nothing and does not
        // fail.
        return true;
    }

    QString m_target;
    QString m_temp;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_date = nullptr;
    lxw_row_t m_row = 0;
    bool m_committed = false;
};

} // namespace

QString storedText(const QVariant &value)
{
    // Null and invalid values both give an empty string.
    if (value.isNull() || !value.isValid())
        return {};
    // Money is checked before the switch because its type id is looked up at run time, not a fixed
    // QMetaType constant.
    if (value.typeId() == qMetaTypeId<Money>())
        return value.value<Money>().toPlainText();
    switch (value.typeId()) {
    case QMetaType::QDate:
        // Dates and times use ISO form, which reads the same in every locale.
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        QString text = QString::number(number, 'g', 15);
        // For example, 1e20 prints as 1e+20 in 'g' form; the 'f' form gives
        // 100000000000000000000.000000000000000, and chopping trailing zeros and the point leaves
        // 100000000000000000000. Likewise 1e-7 ends as 0.0000001.
        if (text.contains(QLatin1Char('e'))) {
            // Plain digits, as a spreadsheet reads any number; the 15 significant digits stay.
            text = QString::number(number, 'f', 15);
            while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
                text.chop(1);
        }
        return text;
    }
    default:
        return value.toString();
    }
}

QString spreadsheetText(const QString &text)
{
    // Text beginning with any of these characters could be taken by a spreadsheet as a formula; a
    // leading quote makes it read as text, so =SUM(A1) becomes '=SUM(A1).
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r'");
    if (!text.isEmpty() && kFormulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString cellText(const SheetCell &cell)
{
    // Only text gets the formula guard; numbers, dates and money go through storedText, so a
    // negative amount keeps its leading minus.
    switch (cell.type) {
    case SheetCell::Type::Empty:
        return {};
    case SheetCell::Type::Text:
        return spreadsheetText(cell.value.toString());
    default:
        return storedText(cell.value);
    }
}

QByteArray delimitedField(const QString &text, char separator)
{
    QByteArray utf8 = text.toUtf8();
    bool quote = false;
    // Scanning the UTF-8 bytes is enough: the separator, the quote and line breaks are single
    // ASCII bytes, which never occur inside a multibyte sequence.
    for (const char c : std::as_const(utf8))
        if (c == separator || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    if (!quote)
        return utf8;
    // Quotes inside are doubled and the field is wrapped in quotes: a"b with a comma separator
    // becomes "a""b".
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

std::unique_ptr<SheetWriter> csvFileWriter(const QString &path, QString *error)
{
    auto writer = std::make_unique<CsvFileWriter>(path);
    // A writer that cannot open is dropped here, so callers get either a ready writer or null with
    // *error set.
    if (!writer->open(error))
        return nullptr;
    return writer;
}

std::unique_ptr<SheetWriter> xlsxFileWriter(const QString &path, QString *error)
{
    auto writer = std::make_unique<XlsxFileWriter>(path);
    if (!writer->open(error))
        return nullptr;
    return writer;
}

void ClipboardSheet::append(const QStringList &texts)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i) {
            // Each field is quoted for its own separator: a comma needs quotes in the CSV form but
            // not in the tab form.
            m_tabs += '\t';
            m_csv += ',';
        }
        m_tabs += delimitedField(texts[i], '\t');
        m_csv += delimitedField(texts[i], ',');
    }
    m_tabs += "\r\n";
    m_csv += "\r\n";
}

bool ClipboardSheet::writeHeader(const QStringList &titles, const QVector<int> &)
{
    QStringList texts;
    // Titles are guarded like text cells; widths are ignored, since text carries none.
    for (const QString &title : titles)
        texts << spreadsheetText(title);
    append(texts);
    return true;
}

bool ClipboardSheet::writeRow(const QVector<SheetCell> &cells)
{
    QStringList texts;
    texts.reserve(cells.size());
    // Building text in memory cannot fail, so both methods always return true.
    for (const SheetCell &cell : cells)
        texts << cellText(cell);
    append(texts);
    return true;
}

} // namespace ll
