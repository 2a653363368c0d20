/*
 * Reads a spreadsheet row by row, from either CSV text or one sheet of an .xlsx workbook, behind
 * the SheetReader interface. openSheet checks that the path is a file, then looks at its first
 * four bytes: a zip signature picks XlsxReader, anything else CsvReader. open() does all setup,
 * and each next() call then yields one row or stops with a reason kept in m_error. CsvReader picks
 * a decoder in detectEncoding, decodes 64 KiB pieces into m_text through fill() and parses fields
 * from the cursor m_at. XlsxReader uses libzip: locateParts and readSharedStrings load the
 * workbook's index and string table first, then next() streams the sheet entry through one
 * QXmlStreamReader that feed() tops up.
 */
#include "SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <array>

namespace ll {

namespace {

// Size of each read from a file or zip entry, and of the head that detectEncoding peeks at.
constexpr qint64 kChunk = 64 * 1024;
// A workbook's parts other than the sheet are read whole; none of a real list comes near.
constexpr qint64 kMaxPartBytes = 16 * 1024 * 1024;
// Shared strings stay in memory while the sheet is read: a limit keeps a hostile file from
// taking it all.
constexpr qint64 kMaxSharedChars = 64 * 1024 * 1024;

// Used when a CSV candidate looks binary, and when a zip has no xl/workbook.xml.
QString notASpreadsheet(const QString &path)
{
    return QStringLiteral("%1 is not a spreadsheet: Ledgerline reads CSV text files and Excel workbooks (.xlsx).")
        .arg(QFileInfo(path).fileName());
}

QString damagedWorkbook(const QString &path, const QString &why)
{
    return QStringLiteral("%1 is damaged or not a complete Excel workbook (%2).").arg(QFileInfo(path).fileName(), why);
}

// ---- CSV

// The text's encoding, from its first bytes or, lacking a byte order mark, from whether the
// whole file is valid UTF-8; and whether it looks like text at all.
struct Encoding {
    // Carries its own state between decode() calls, so a multibyte sequence split across two reads
    // is still decoded whole.
    QStringDecoder decoder;
    int skip = 0; // bytes of the byte order mark
    // False when the head holds a NUL or too many control characters; open() then reports the file
    // as no spreadsheet.
    bool text = true;
    // Set when the file is not valid UTF-8; fill() then decodes as Latin-1 and remaps 0x80-0x9F.
    bool western = false;
};

// Checks only the byte shapes: lead bytes C2-DF, E0-EF and F0-F4 announce 1, 2 or 3 continuation
// bytes, each of the form 10xxxxxx; a stray continuation byte or another lead byte fails. Example:
// "é" as C3 A9 split so one chunk ends in C3 leaves *pending at 1, and A9 at the next chunk's
// start settles it.
bool validUtf8(const QByteArray &bytes, int *pending)
{
    // `pending` carries the continuation bytes still owed across chunk boundaries.
    int need = *pending;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (need > 0) {
            if ((c & 0xC0) != 0x80)
                return false;
            --need;
        } else if (c >= 0x80) {
            if (c >= 0xC2 && c <= 0xDF)
                need = 1;
            else if (c >= 0xE0 && c <= 0xEF)
                need = 2;
            else if (c >= 0xF0 && c <= 0xF4)
                need = 3;
            else
                return false;
        }
    }
    *pending = need;
    // A sequence may still be open here; the caller treats a nonzero *pending after the last chunk
    // as not UTF-8.
    return true;
}

// A file that is not UTF-8 comes from a system with an 8-bit code page; here, where the
// system's own encoding is UTF-8, that is the Western one of Windows: Latin-1 but for the
// letters and signs it puts at 0x80-0x9F.
void westernFromLatin1(QString &text, qsizetype from)
{
    // One entry per code 0x80 to 0x9F, indexed by c - 0x80.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Starts at `from` so only the text the latest fill() appended is remapped.
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80 && c < 0xA0)
            text[i] = QChar(kHigh[c - 0x80]);
    }
}

// peek() leaves the file position alone, so the byte order mark is still unread on return; open()
// skips e.skip bytes itself. UTF-16 without a mark holds NUL bytes for plain Latin letters and is
// therefore taken for binary below.
Encoding detectEncoding(QFile &file)
{
    Encoding e;
    const QByteArray head = file.peek(kChunk);
    if (head.startsWith("\xEF\xBB\xBF")) {
        e.decoder = QStringDecoder(QStringDecoder::Utf8);
        e.skip = 3;
        return e;
    }
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        e.decoder = QStringDecoder(head.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        e.skip = 2;
        return e;
    }
    // Text has no NUL and few control characters beyond tab and line ends.
    int controls = 0;
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) {
            e.text = false;
            return e;
        }
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            ++controls;
    }
    // More than one control character per hundred bytes means binary. Example: a full 64 KiB head
    // with 700 controls gives 70000 > 65536. An empty file has a zero-size head and passes, ending
    // up as UTF-8.
    if (controls * 100 > head.size()) {
        e.text = false;
        return e;
    }
    int pending = 0;
    bool utf8 = true;
    // The whole file is scanned, a megabyte at a time, stopping at the first invalid piece; the
    // position is restored after so open() reads from the start.
    const qint64 start = file.pos();
    while (utf8) {
        const QByteArray chunk = file.read(1024 * 1024);
        if (chunk.isEmpty())
            break;
        utf8 = validUtf8(chunk, &pending);
    }
    file.seek(start);
    // A sequence still open at the end of the file also counts as not UTF-8.
    e.western = !utf8 || pending != 0;
    e.decoder = QStringDecoder(e.western ? QStringDecoder::Latin1 : QStringDecoder::Utf8);
    return e;
}

// The delimiter the file uses: of the usual ones, the one found outside quotes the same
// number of times on each of the first lines, the most often.
QChar detectDelimiter(QStringView text)
{
    // Counts, for each candidate, how often it occurs outside quotes on each of the first 20
    // lines; a doubled quote inside a quoted field flips the state twice and so leaves it as it
    // was.
    constexpr std::array<char16_t, 4> candidates{u',', u';', u'\t', u'|'};
    std::array<QList<int>, 4> counts;
    std::array<int, 4> line{};
    bool quoted = false;
    int lines = 0;
    for (qsizetype i = 0; i < text.size() && lines < 20; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            // A CRLF pair ends one line, not two.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            for (size_t k = 0; k < candidates.size(); ++k) {
                counts[k] << line[k];
                line[k] = 0;
            }
            ++lines;
        } else if (!quoted) {
            for (size_t k = 0; k < candidates.size(); ++k)
                if (c == candidates[k])
                    ++line[k];
        }
    }
    // A last line without a line end is counted only when it holds the candidate, so text ending
    // in a line break adds no zero count that would make the count unsteady.
    if (lines < 20)
        for (size_t k = 0; k < candidates.size(); ++k)
            if (line[k] > 0)
                counts[k] << line[k];
    // Example: commas 3,3,3 and semicolons 1,0,2 score 1048576+3 and 1, so comma wins. A candidate
    // absent from the first line is skipped; on equal scores the earlier candidate in the list
    // stays, and with no candidate at all a comma is used.
    size_t best = 0;
    int bestScore = -1;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const QList<int> &c = counts[k];
        if (c.isEmpty() || c.first() == 0)
            continue;
        const bool steady = std::all_of(c.cbegin(), c.cend(), [&](int n) { return n == c.first(); });
        // A steady count beats any unsteady one.
        const int score = (steady ? 1 << 20 : 0) + c.first();
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    return bestScore < 0 ? QChar(u',') : QChar(candidates[best]);
}

// open() must run before next(); the delimiter is chosen from the first decoded piece only, at
// most one chunk of the file.
class CsvReader final : public SheetReader {
public:
    bool open(const QString &path, QString *error)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1 cannot be read: %2").arg(QFileInfo(path).fileName(), m_file.errorString());
            return false;
        }
        m_size = m_file.size();
        Encoding encoding = detectEncoding(m_file);
        if (!encoding.text) {
            *error = notASpreadsheet(path);
            return false;
        }
        m_decoder = std::move(encoding.decoder);
        m_western = encoding.western;
        // Consumes the byte order mark so it never reaches the decoder or the first cell.
        m_file.read(encoding.skip);
        fill();
        // A first line "sep=;" is how some spreadsheets name the delimiter.
        static const QString kSep = QStringLiteral("sep=");
        // Only a first line of exactly "sep=" plus one character, then a line end or the end of
        // the text, counts. Example: "sep=;\r\nA;B" gives ';' and m_at 7, just past CRLF; that
        // line is not returned as a row, so "A;B" gets row number 1.
        if (m_text.startsWith(kSep) && m_text.size() > kSep.size()
            && (m_text.size() == kSep.size() + 1 || m_text[kSep.size() + 1] == u'\r' || m_text[kSep.size() + 1] == u'\n')) {
            m_delimiter = m_text[kSep.size()];
            m_at = kSep.size() + 1;
            if (m_at < m_text.size() && m_text[m_at] == u'\r')
                ++m_at;
            if (m_at < m_text.size() && m_text[m_at] == u'\n')
                ++m_at;
        } else {
            m_delimiter = detectDelimiter(m_text);
        }
        return true;
    }

    // A quote opens a quoted field only as its first character, and only once; a quote anywhere
    // else is literal. Text after a closing quote is appended as it stands: "ab"c reads as abc.
    bool next(QStringList &cells) override
    {
        cells.clear();
        if (!m_error.isEmpty())
            return false;
        QString field;
        bool quoted = false;     // inside a quoted field
        bool wasQuoted = false;  // the field began with a quote
        bool any = false;        // the record has begun
        for (;;) {
            // At the end of the data a record with at least one character read is returned even
            // without a line end, so "a,b" gives two cells; "a,\n" gives "a" and an empty cell,
            // and the following call returns false.
            if (m_at >= m_text.size() && !fill()) {
                if (quoted)
                    return fail(QStringLiteral("a quote opened in row %1 is never closed").arg(m_row + 1));
                if (!any)
                    return false;
                endField(cells, field);
                ++m_row;
                return true;
            }
            const QChar c = m_text[m_at++];
            any = true;
            if (quoted) {
                if (c == u'"') {
                    // A closing quote at the end of the buffered text needs the next piece to tell
                    // a doubled quote from a closing one; fill() drops the consumed text and
                    // resets m_at, so the index stays valid.
                    if (m_at >= m_text.size())
                        fill();
                    if (m_at < m_text.size() && m_text[m_at] == u'"') {
                        field += c;
                        ++m_at;
                    } else {
                        quoted = false;
                    }
                } else {
                    field += c;
                }
            } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == m_delimiter) {
                if (!endField(cells, field))
                    return false;
                wasQuoted = false;
            } else if (c == u'\r' || c == u'\n') {
                if (c == u'\r') {
                    // Same for a CR at a piece's end, so a CRLF split between reads still ends a
                    // single row.
                    if (m_at >= m_text.size())
                        fill();
                    if (m_at < m_text.size() && m_text[m_at] == u'\n')
                        ++m_at;
                }
                if (!endField(cells, field))
                    return false;
                ++m_row;
                return true;
            } else {
                field += c;
            }
            // Checked after every character, so a runaway quoted field fails within 32767
            // characters rather than filling memory.
            if (field.size() > kMaxCellLength)
                return fail(QStringLiteral("row %1 holds a cell of more than %L2 characters, which no spreadsheet "
                                           "cell holds")
                                .arg(m_row + 1).arg(kMaxCellLength));
        }
    }

    // Counts bytes already decoded into m_text as well, so it runs up to one chunk ahead of the
    // parser.
    qint64 position() const override { return m_file.pos(); }
    qint64 size() const override { return m_size; }

private:
    // Reads the next piece of the file into the text; false at its end.
    bool fill()
    {
        // Drops the parsed text first, so m_text holds only unparsed input plus the new piece.
        m_text.remove(0, m_at);
        m_at = 0;
        const QByteArray bytes = m_file.read(kChunk);
        if (bytes.isEmpty())
            return false;
        const qsizetype from = m_text.size();
        m_text += m_decoder.decode(bytes);
        if (m_western)
            westernFromLatin1(m_text, from);
        return true;
    }

    bool endField(QStringList &cells, QString &field)
    {
        // Tested before appending, so a row holds at most kMaxColumns cells.
        if (cells.size() >= kMaxColumns)
            return fail(QStringLiteral("row %1 has more than %L2 columns, more than a spreadsheet holds")
                            .arg(m_row + 1).arg(kMaxColumns));
        // A text that could be taken for a formula is written with one leading quote; that
        // one quote is taken away again.
        if (field.startsWith(u'\''))
            field.remove(0, 1);
        // The first field of a row (cells still empty) restarts the sum. Example: fields "ab" and
        // "cde" give 2, then 5.
        m_rowLength = cells.isEmpty() ? field.size() : m_rowLength + field.size();
        if (m_rowLength > kMaxRowLength)
            return fail(QStringLiteral("row %1 holds more text than a spreadsheet row does").arg(m_row + 1));
        cells << field;
        field.clear();
        return true;
    }

    // Returns false so callers can write `return fail(...)`; once m_error is set every later
    // next() returns false at once.
    bool fail(const QString &why)
    {
        m_error = QStringLiteral("%1 cannot be read as CSV: %2.").arg(QFileInfo(m_file.fileName()).fileName(), why);
        return false;
    }

    QFile m_file;
    QStringDecoder m_decoder;
    bool m_western = false;
    // Decoded text not yet parsed; m_at indexes the next character to read from it.
    QString m_text;
    qsizetype m_at = 0;
    QChar m_delimiter = u',';
    qint64 m_size = 0;
    qsizetype m_rowLength = 0;
};

// ---- XLSX

struct ZipCloser {
    // The archive is only read, so it is closed with zip_discard, which writes nothing back.
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

// The column of a cell reference such as "AB12" (0 for A), or -1 when it names none.
int columnOf(QStringView reference)
{
    // Uppercase letters only, read as base-26 with A as 1, and at most three; parsing stops at the
    // first other character. Example: "XFD" gives 24*676+6*26+4 = 16384, so 16383, the last column
    // kMaxColumns allows; "12" has no letters and gives -1.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c >= u'A' && c <= u'Z') {
            column = column * 26 + (c.unicode() - u'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

// open() loads the shared strings before the sheet is opened, as sheet cells refer to them by
// index; m_xml is empty after open(), so the first readNext() in next() reports a premature end
// and calls feed().
class XlsxReader final : public SheetReader {
public:
    bool open(const QString &path, const QString &sheet, QString *error)
    {
        m_path = path;
        int code = 0;
        // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive when it is opened.
        m_zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            *error = damagedWorkbook(path, QString::fromUtf8(zip_error_strerror(&e)));
            zip_error_fini(&e);
            return false;
        }
        QString sheetPath;
        if (!locateParts(sheet, &sheetPath, error))
            return false;
        if (!m_sharedPath.isEmpty() && !readSharedStrings(error))
            return false;
        const zip_int64_t index = zip_name_locate(m_zip.get(), sheetPath.toUtf8().constData(), 0);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) != 0) {
            *error = damagedWorkbook(path, QStringLiteral("the sheet %1 is missing").arg(sheetPath));
            return false;
        }
        // The uncompressed size from the zip directory, capped at 2^62 to stay within qint64; 0
        // when the archive does not give one.
        m_size = (st.valid & ZIP_STAT_SIZE) ? qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(1) << 62)) : 0;
        m_entry.reset(zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0));
        if (!m_entry) {
            *error = damagedWorkbook(path, QString::fromUtf8(zip_strerror(m_zip.get())));
            return false;
        }
        return true;
    }

    QStringList sheets() const { return m_sheetNames; }

    // m_xml keeps its place between calls while the per-row state below is local, so each call
    // begins clean at the next row and returns at its </row>. A row with no cells returns true
    // with an empty list.
    bool next(QStringList &cells) override
    {
        cells.clear();
        if (!m_error.isEmpty() || m_done)
            return false;
        // Token by token: a piece of the file may end anywhere, even inside a value, and
        // reading goes on where it stopped once the next piece is in.
        QString value;
        QString type;
        int column = -1;
        bool inRow = false;
        bool inCell = false;
        bool inValue = false;
        bool inText = false;
        int phonetic = 0;
        qsizetype rowLength = 0;
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                    const int fed = feed();
                    if (fed > 0)
                        continue;
                    if (fed < 0)
                        return false;
                    return fail(QStringLiteral("the sheet ends in the middle"));
                }
                return fail(m_xml.errorString());
            }
            if (token == QXmlStreamReader::EndDocument) {
                m_done = true;
                return false;
            }
            if (token == QXmlStreamReader::Characters) {
                // Text counts only inside <v>, or inside <t> of an inline string outside phonetic
                // runs (<rPh>).
                if (inValue || (inText && phonetic == 0)) {
                    value += m_xml.text();
                    if (value.size() > kMaxCellLength)
                        return fail(QStringLiteral("row %1 holds a cell of more than %L2 characters")
                                        .arg(m_row).arg(kMaxCellLength));
                }
                continue;
            }
            const QStringView name = m_xml.name();
            if (token == QXmlStreamReader::StartElement) {
                if (name == QLatin1String("row")) {
                    inRow = true;
                    const QStringView r = m_xml.attributes().value(QLatin1String("r"));
                    bool ok = false;
                    const int number = r.toInt(&ok);
                    // The r attribute is taken only when it is larger than the last row number,
                    // else the last plus one. Example: r=1, r=5, a row without r, then r=5 again
                    // give 1, 5, 6, 7.
                    m_row = ok && number > m_row ? number : m_row + 1;
                    column = -1;
                } else if (name == QLatin1String("c") && inRow) {
                    const auto attributes = m_xml.attributes();
                    const int at = columnOf(attributes.value(QLatin1String("r")));
                    // A cell without a usable reference goes in the next column. Columns must rise
                    // strictly: after cell A, a second A or a jump back fails.
                    column = at >= 0 ? at : column + 1;
                    if (column >= kMaxColumns || column < cells.size())
                        return fail(QStringLiteral("row %1 has a cell out of place").arg(m_row));
                    type = attributes.value(QLatin1String("t")).toString();
                    value.clear();
                    inCell = true;
                } else if (name == QLatin1String("v") && inCell) {
                    value.clear();
                    inValue = true;
                } else if (name == QLatin1String("t") && inCell) {
                    inText = true;
                } else if (name == QLatin1String("rPh") && inCell) {
                    ++phonetic;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (name == QLatin1String("v")) {
                    inValue = false;
                } else if (name == QLatin1String("t")) {
                    inText = false;
                } else if (name == QLatin1String("rPh")) {
                    --phonetic;
                } else if (name == QLatin1String("c") && inCell) {
                    inCell = false;
                    QString text;
                    if (!cellText(type, value, &text))
                        return false;
                    rowLength += text.size();
                    if (rowLength > kMaxRowLength)
                        return fail(QStringLiteral("row %1 holds more text than a spreadsheet row does").arg(m_row));
                    // Skipped columns become empty strings. Example: A1 then C1 gives "a", "",
                    // "c".
                    while (cells.size() < column)
                        cells << QString();
                    cells << text;
                } else if (name == QLatin1String("row") && inRow) {
                    return true;
                } else if (name == QLatin1String("sheetData")) {
                    m_done = true;
                    return false;
                }
            }
        }
    }

    // Uncompressed bytes of the sheet fed to the parser; size() is never less than it, as the
    // directory size may be missing.
    qint64 position() const override { return m_read; }
    qint64 size() const override { return qMax(m_size, m_read); }

private:
    // Feeds the next piece of the sheet; 0 at its end, -1 on a failure (told).
    int feed()
    {
        // Reads up to 64 KiB of the sheet's uncompressed data into the parser.
        QByteArray chunk(kChunk, Qt::Uninitialized);
        const zip_int64_t got = zip_fread(m_entry.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (got < 0) {
            fail(QString::fromUtf8(zip_file_strerror(m_entry.get())));
            return -1;
        }
        if (got == 0)
            return 0;
        chunk.truncate(qsizetype(got));
        m_read += got;
        m_xml.addData(chunk);
        return 1;
    }

    // "s" is an index into the shared strings and "b" turns 1 into TRUE and anything else into
    // FALSE; every other type passes the gathered text as it is.
    bool cellText(const QString &type, const QString &value, QString *text)
    {
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= m_shared.size())
                return fail(QStringLiteral("row %1 refers to a shared text that is not there").arg(m_row));
            *text = m_shared.at(index);
        } else if (type == QLatin1String("b")) {
            *text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else {
            *text = value;
        }
        if (text->size() > kMaxCellLength)
            return fail(QStringLiteral("row %1 holds a cell of more than %L2 characters").arg(m_row).arg(kMaxCellLength));
        return true;
    }

    bool fail(const QString &why)
    {
        m_error = damagedWorkbook(m_path, why);
        return false;
    }

    // Reads a whole part of the workbook (not a sheet) into `out`.
    bool readPart(const QString &name, QByteArray *out, QString *error)
    {
        const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0);
        if (index < 0) {
            *error = damagedWorkbook(m_path, QStringLiteral("%1 is missing").arg(name));
            return false;
        }
        EntryHandle entry(zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0));
        if (!entry) {
            *error = damagedWorkbook(m_path, QString::fromUtf8(zip_strerror(m_zip.get())));
            return false;
        }
        out->clear();
        QByteArray chunk(kChunk, Qt::Uninitialized);
        for (;;) {
            const zip_int64_t got = zip_fread(entry.get(), chunk.data(), zip_uint64_t(chunk.size()));
            if (got < 0) {
                *error = damagedWorkbook(m_path, QString::fromUtf8(zip_file_strerror(entry.get())));
                return false;
            }
            if (got == 0)
                return true;
            out->append(chunk.constData(), qsizetype(got));
            if (out->size() > kMaxPartBytes) {
                *error = damagedWorkbook(m_path, QStringLiteral("%1 is far larger than any workbook needs").arg(name));
                return false;
            }
        }
    }

    // Finds the sheet to read and the shared strings through the workbook and its
    // relationships.
    bool locateParts(const QString &wanted, QString *sheetPath, QString *error)
    {
        QByteArray workbook;
        if (zip_name_locate(m_zip.get(), "xl/workbook.xml", 0) < 0) {
            *error = notASpreadsheet(m_path);
            return false;
        }
        if (!readPart(QStringLiteral("xl/workbook.xml"), &workbook, error))
            return false;
        QByteArray rels;
        if (!readPart(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels, error))
            return false;
        QHash<QString, QString> targets;
        QXmlStreamReader r(rels);
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("Relationship")) {
                const auto a = r.attributes();
                QString target = a.value(QLatin1String("Target")).toString();
                // Absolute targets lose their leading slash; others are taken as relative to xl/.
                // Example: "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                targets.insert(a.value(QLatin1String("Id")).toString(), target);
                if (a.value(QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings")))
                    m_sharedPath = target;
            }
        }
        if (r.hasError()) {
            *error = damagedWorkbook(m_path, r.errorString());
            return false;
        }
        QXmlStreamReader w(workbook);
        QString chosen;
        while (!w.atEnd()) {
            w.readNext();
            if (w.isStartElement() && w.name() == QLatin1String("sheet")) {
                const auto a = w.attributes();
                const QString name = a.value(QLatin1String("name")).toString();
                QString id;
                // The relationship id sits in its own namespace, so it is matched by local name
                // over all attributes.
                for (const auto &attribute : a)
                    if (attribute.name() == QLatin1String("id"))
                        id = attribute.value().toString();
                // Every sheet's name is kept, in workbook order, even after one has been chosen.
                m_sheetNames << name;
                // An empty `wanted` takes the first sheet; otherwise the first sheet whose name
                // matches exactly.
                if (chosen.isEmpty() && (wanted.isEmpty() || name == wanted))
                    chosen = targets.value(id);
            }
        }
        if (w.hasError()) {
            *error = damagedWorkbook(m_path, w.errorString());
            return false;
        }
        if (chosen.isEmpty()) {
            *error = wanted.isEmpty() ? damagedWorkbook(m_path, QStringLiteral("it holds no sheet"))
                                      : QStringLiteral("%1 has no sheet named %2.").arg(QFileInfo(m_path).fileName(), wanted);
            return false;
        }
        *sheetPath = chosen;
        // When no relationship names the shared strings, the usual path is used if the archive
        // holds it.
        if (m_sharedPath.isEmpty() && zip_name_locate(m_zip.get(), "xl/sharedStrings.xml", 0) >= 0)
            m_sharedPath = QStringLiteral("xl/sharedStrings.xml");
        return true;
    }

    // Streams the entry in pieces instead of reading it whole through readPart, so its size is
    // bounded by kMaxSharedChars, not kMaxPartBytes. Each <si> becomes one entry: the text of all
    // its <t> runs joined, phonetic runs left out.
    bool readSharedStrings(QString *error)
    {
        const zip_int64_t index = zip_name_locate(m_zip.get(), m_sharedPath.toUtf8().constData(), 0);
        if (index < 0) {
            *error = damagedWorkbook(m_path, QStringLiteral("its shared texts are missing"));
            return false;
        }
        EntryHandle entry(zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0));
        if (!entry) {
            *error = damagedWorkbook(m_path, QString::fromUtf8(zip_strerror(m_zip.get())));
            return false;
        }
        // Read in pieces: the texts of a long list go straight into the table.
        QXmlStreamReader xml;
        QByteArray chunk(kChunk, Qt::Uninitialized);
        qint64 chars = 0;
        const auto more = [&]() -> int {
            const zip_int64_t got = zip_fread(entry.get(), chunk.data(), zip_uint64_t(chunk.size()));
            if (got < 0)
                return -1;
            if (got > 0)
                xml.addData(QByteArray(chunk.constData(), qsizetype(got)));
            return got > 0 ? 1 : 0;
        };
        if (more() < 0) {
            *error = damagedWorkbook(m_path, QString::fromUtf8(zip_file_strerror(entry.get())));
            return false;
        }
        for (;;) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                    *error = damagedWorkbook(m_path, xml.errorString());
                    return false;
                }
                const int fed = more();
                if (fed < 0) {
                    *error = damagedWorkbook(m_path, QString::fromUtf8(zip_file_strerror(entry.get())));
                    return false;
                }
                if (fed == 0) {
                    *error = damagedWorkbook(m_path, QStringLiteral("its shared texts end in the middle"));
                    return false;
                }
                continue;
            }
            if (token == QXmlStreamReader::EndDocument)
                return true;
            if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
                m_item.clear();
                m_inItem = true;
                m_phonetic = 0;
            } else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rPh")) {
                ++m_phonetic;
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("rPh")) {
                --m_phonetic;
            } else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t")) {
                m_inText = m_inItem && m_phonetic == 0;
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("t")) {
                m_inText = false;
            } else if (token == QXmlStreamReader::Characters && m_inText) {
                m_item += xml.text();
                if (m_item.size() > kMaxCellLength) {
                    *error = damagedWorkbook(m_path, QStringLiteral("a shared text is longer than a cell holds"));
                    return false;
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("si")) {
                // Every entry costs 16 besides its text, which bounds even a table of empty
                // strings: 64 MiB / 16 allows 4194304 empty entries.
                chars += m_item.size() + 16;
                if (chars > kMaxSharedChars) {
                    *error = damagedWorkbook(m_path, QStringLiteral("its shared texts are far larger than any list needs"));
                    return false;
                }
                m_shared << m_item;
                m_inItem = false;
            }
        }
    }

    QString m_path;
    ZipHandle m_zip;
    EntryHandle m_entry;
    QXmlStreamReader m_xml;
    QStringList m_shared;
    QString m_sharedPath;
    QStringList m_sheetNames;
    QString m_item;
    bool m_inItem = false;
    bool m_inText = false;
    int m_phonetic = 0;
    bool m_done = false;
    qint64 m_read = 0;
    qint64 m_size = 0;
};

// Tests for the two signatures a zip file can start with: a local file header, or the end record
// of an archive with no entries.
bool looksLikeZip(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4);
}

} // namespace

// `error` may be null here; the readers are always given &why. A zip that fails to open as a
// workbook is not tried again as CSV.
std::unique_ptr<SheetReader> openSheet(const QString &path, const QString &sheet, QString *error)
{
    QString why;
    const QFileInfo info(path);
    if (!info.exists())
        why = QStringLiteral("The file %1 does not exist.").arg(path);
    else if (!info.isFile())
        why = QStringLiteral("%1 is not a file.").arg(path);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return nullptr;
    }
    if (looksLikeZip(path)) {
        auto reader = std::make_unique<XlsxReader>();
        if (reader->open(path, sheet, &why))
            return reader;
    } else {
        auto reader = std::make_unique<CsvReader>();
        if (reader->open(path, &why))
            return reader;
    }
    if (error)
        *error = why;
    return nullptr;
}

// Opens the workbook fully, shared strings and first sheet included, only to list the names; any
// failure gives an empty list.
QStringList sheetNames(const QString &path)
{
    if (!looksLikeZip(path))
        return {};
    XlsxReader reader;
    QString error;
    if (!reader.open(path, {}, &error))
        return {};
    return reader.sheets();
}

} // namespace ll
