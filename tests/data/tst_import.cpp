// Importing master lists from spreadsheet files: what a file of any shape gives (rows, or the
// reason it gives none), the checks on each row, the one transaction, another user's change
// in between, and undo. Workbooks are made here with libzip (parts written by hand, to shape
// them at will) and with libxlsxwriter (as a spreadsheet program writes them).
#include "support/data/Fixture.h"

#include "data/Import.h"
#include "data/SheetReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>
#include <zip.h>

using namespace ll;
namespace imp = ll::import;

namespace {

// Writes the bytes to a file in the temporary directory and returns its full path. QFile's
// WriteOnly mode truncates, so writing the same name again replaces the earlier content.
// aFileChangedAfterTheCheckIsRefused relies on this.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A short write counts as a failure. qFatal ends the whole test run, so no test ever goes on
    // with a partial file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A zip archive of the given parts, as a workbook is one.
QString writeZip(const QTemporaryDir &dir, const QString &name, const QList<QPair<QByteArray, QByteArray>> &parts)
{
    // libzip takes each part as an entry name and its bytes. The parts keep the order given.
    const QString path = dir.filePath(name);
    int error = 0;
    // ZIP_TRUNCATE lets a name that is used twice replace the earlier archive rather than add to
    // it.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        qFatal("zip_open %d", error);
    for (const auto &[part, bytes] : parts) {
        // With freep set to 0, libzip neither copies nor frees the buffer and reads it when the
        // archive is closed. The caller's byte arrays must therefore outlive zip_close, which they
        // do because `parts` is held for the whole call.
        zip_source_t *source = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // Entry names are flagged as UTF-8.
        if (!source || zip_file_add(z, part.constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            qFatal("zip_file_add %s", part.constData());
    }
    // The entries are only compressed and written at zip_close, so any error in the data shows up
    // here rather than at zip_file_add.
    if (zip_close(z) != 0)
        qFatal("zip_close");
    return path;
}

// The first sheet's target is relative to xl/ and the second is absolute from the package root.
// The reader must resolve both forms to find the sheets. rId3 points at the shared texts.
const QByteArray kRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
"<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>\n"
"<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>\n"
"<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>\n"
"</Relationships>";
// There are two sheets, and "Prices" is the second. Tests that pick it by name therefore show the
// reader does not just take the first sheet.
const QByteArray kWorkbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n"
"<sheets><sheet name=\"Notes\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Prices\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";

// Wraps the given row elements in a worksheet's sheetData, in the spreadsheet main namespace. The
// result is a complete sheet part.
QByteArray sheetXml(const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
}

// A workbook whose second sheet, "Prices", is `prices`, with the given shared texts.
QString handMadeWorkbook(const QTemporaryDir &dir, const QString &name, const QByteArray &prices, const QByteArray &shared)
{
    // The archive holds exactly five parts. Sheet 1 ("Notes") holds one inline text so that it is
    // never empty, sheet 2 is the caller's bytes, and the shared texts are wrapped in an sst
    // element.
    return writeZip(dir, name,
                    {{"xl/workbook.xml", kWorkbook},
                     {"xl/_rels/workbook.xml.rels", kRels},
                     {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>notes</t></is></c></row>")},
                     {"xl/worksheets/sheet2.xml", prices},
                     {"xl/sharedStrings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                                  + shared + "</sst>"}});
}

// A workbook as a spreadsheet program writes it: shared texts, real numbers.
QString writtenWorkbook(const QTemporaryDir &dir, const QString &name, const QList<QVariantList> &rows)
{
    const QString path = dir.filePath(name);
    // libxlsxwriter writes nothing to disk until workbook_close. A null sheet name gives the
    // library's default name.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    // Rows and columns are zero-based here, so rows[0] becomes spreadsheet row 1.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            // Only QVariant doubles become numeric cells. Every other value, including an int, is
            // written as a string, which libxlsxwriter stores among the shared texts.
            if (v.typeId() == QMetaType::Double)
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    // The file exists only after a successful close, so a failed close aborts the run.
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("workbook_close");
    return path;
}

// The materials as "Code|Material|purchase|sale" lines, by code; amounts exact.
QString materials(Database &db)
{
    // The ordering goes past Code so that the AddNew case, with two rows of one code, comes out
    // the same every time. Each row's fields are joined with '|' and the rows with ';'. An empty
    // table gives an empty string.
    QStringList out;
    // The prices are compared through Money::toPlainText so that a value like 0.7500 prints as
    // 0.75. Pcent goes through a double, so 12.5 prints as "12.5" and 0 as "0".
    for (const auto &row : db.query("SELECT Code, Material, Unit_Purchase_Price, Unit_Sale_Price, Pcent FROM Materials "
                                    "ORDER BY Code, Material, Unit_Sale_Price, Unit_Purchase_Price").rows)
        out << QStringList{row[0].toString(), row[1].toString(), row[2].value<Money>().toPlainText(),
                           row[3].value<Money>().toPlainText(), QString::number(row[4].toDouble())}
                   .join('|');
    return out.join(';');
}

// Each refusal becomes "row:reason", joined with ';'. Row numbers are the file's own, so the first
// row under the headings is row 2.
QString refusals(const imp::Checked &checked)
{
    QStringList out;
    for (const auto &r : checked.refusals)
        out << QStringLiteral("%1:%2").arg(r.row).arg(r.reason);
    return out.join(';');
}

// The locale defaults to en_US, so amounts are read with '.' as the decimal point unless a test
// names another locale.
imp::Options optionsFor(imp::Target target, const QString &locale = QStringLiteral("en_US"))
{
    imp::Options o;
    o.target = target;
    o.locale = QLocale(locale);
    return o;
}

// Codes are zero-padded to five digits. For i = 7 the line is "M00007,Material 00007,8.25,8.5",
// because i % 90 + 1 = 8. The heading is row 1, so code Mn sits on file row n + 2. A non-zero
// `from` shifts every code, which makes a file of the same length but different content.
QByteArray priceList(int rows, int from = 0)
{
    QByteArray csv = "Code,Material,Purchase Price,Sell Price\n";
    for (int i = from; i < from + rows; ++i)
        csv += QStringLiteral("M%1,Material %1,%2.25,%2.5\n").arg(i, 5, 10, QChar('0')).arg(i % 90 + 1).toUtf8();
    return csv;
}

} // namespace

class tst_Import final : public QObject {
    Q_OBJECT
private slots:
    // Fixing the default locale keeps number output and locale-based parsing the same on any
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void anyFileGivesItsRowsOrTheReasonItCannot_data()
    {
        // Column roles: `problem` is a text the whole-file problem must contain, and it is empty
        // when the file should import. `stored` is the materials() result, and `refused` is the
        // refusals() result.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("refused");

        const QByteArray head = "Code,Material,Sell Price\n";
        // Purchase price and Pcent show as 0 because the file has no columns for them.
        QTest::newRow("UTF-8 with a byte order mark") << "\xEF\xBB\xBF" + head + "C1,Caf\xC3\xA9,1\n" << "en_US" << ""
                                                       << "C1|Café|0|1|0" << "";
        QTest::newRow("UTF-8 without one") << head + "C1,Caf\xC3\xA9,1\n" << "en_US" << "" << "C1|Café|0|1|0" << "";
        // These bytes are not valid UTF-8, so they must be read as an 8-bit encoding to give the
        // stored text shown.
        QTest::newRow("local 8-bit") << head + "C1,Caf\xE9 \x80 1\x96" "2,1\n" << "en_US" << "" << "C1|Café € 1–2|0|1|0" << "";
        QByteArray utf16("\xFF\xFE");
        const QString tabbed = QStringLiteral("Code\tMaterial\tSell Price\r\nC1\tCafé\t1\r\n");
        // The mark bytes are followed by the text's UTF-16 code units as they lie in memory. The
        // fields are tab-separated and the lines end in CR LF.
        utf16.append(reinterpret_cast<const char *>(tabbed.utf16()), tabbed.size() * 2);
        QTest::newRow("UTF-16 text with tabs") << utf16 << "en_US" << "" << "C1|Café|0|1|0" << "";
        // With de_DE, '.' groups and ',' is the decimal point: "1.234,50" gives 1234.5 and "1.234"
        // gives 1234. The ';' delimiter is found from the file itself.
        QTest::newRow("German amounts in a German list") << QByteArray("Code;Material;Sell Price\nC1;Bolt;1.234,50\nC2;Nut;1.234\n")
                                                         << "de_DE" << "" << "C1|Bolt|0|1234.5|0;C2|Nut|0|1234|0" << "";
        QTest::newRow("English grouped amounts") << head + "C1,Bolt,\"1,234.50\"\n" << "en_US" << "" << "C1|Bolt|0|1234.5|0" << "";
        // The same German text under en_US is a row refusal, not a file problem. Row 2 is refused
        // and nothing is stored.
        QTest::newRow("German amounts read as English") << head + "C1,Bolt,\"1.234,50\"\n" << "en_US" << "" << ""
                                                        << "2:Sell Price \"1.234,50\" is not an amount";
        // The quoted field spans a line break and holds doubled quotes, yet it stays one field in
        // one row.
        QTest::newRow("quoted line break and quotes") << head + "C1,\"Two\nlines, \"\"quoted\"\"\",1\n" << "en_US" << ""
                                                       << "C1|Two\nlines, \"quoted\"|0|1|0" << "";
        // Formula-like text is stored as plain text. One leading apostrophe is dropped, so
        // "'=HYPERLINK(x)" becomes "=HYPERLINK(x)" and "''kept" becomes "'kept".
        QTest::newRow("formulas and the export's quote")
            << head + "C1,=SUM(A1),1\nC2,'=HYPERLINK(x),1\nC3,''kept,1\n" << "en_US" << ""
            << "C1|=SUM(A1)|0|1|0;C2|=HYPERLINK(x)|0|1|0;C3|'kept|0|1|0" << "";
        // Both "-2.50" and the bracketed "(3.00)" count as negative. The 20-digit number and 1e30
        // are too large. 922337203685477.5807 is accepted and stored to its last digit.
        QTest::newRow("negative and out of range")
            << head + "C1,Bolt,-2.50\nC2,Nut,(3.00)\nC3,Pin,99999999999999999999\nC4,Cap,1e30\nC5,Rod,922337203685477.5807\n"
            << "en_US" << "" << "C5|Rod|0|922337203685477.5807|0"
            << "2:Sell Price \"-2.50\" is negative;3:Sell Price \"(3.00)\" is negative;"
               "4:Sell Price \"99999999999999999999\" is beyond the largest amount that can be stored;"
               "5:Sell Price \"1e30\" is beyond the largest amount that can be stored";
        // Blank lines before the headings, blank lines between rows, a row of empty fields and a
        // lone CR LF all give neither a material nor a refusal.
        QTest::newRow("empty lines") << "\n\n" + head + "\nC1,Bolt,1\n,,\n\r\n" << "en_US" << "" << "C1|Bolt|0|1|0" << "";
        // A first line of "sep=;" names the delimiter, so the comma in "Bolt,big" stays inside the
        // text.
        QTest::newRow("named delimiter") << QByteArray("sep=;\nCode;Material;Sell Price\nC1;Bolt,big;2\n") << "en_US" << ""
                                         << "C1|Bolt,big|0|2|0" << "";
        // A 256-character description is refused and one of 255 is stored. Codes "d4" and "D4"
        // count as the same code, so both rows are refused, each naming the other's row number (5
        // and 6).
        QTest::newRow("empty fields, long text, duplicates")
            << head + "C1,,1\nC2," + QByteArray(256, 'x') + ",1\nC3," + QByteArray(255, 'y') + ",1\nd4,Bolt,1\nD4,Nut,2\n"
            << "en_US" << "" << "C3|" + QString(255, 'y') + "|0|1|0"
            << "2:Material Description is empty;3:Material Description has 256 characters; at most 255 fit;"
               "5:the same Code / Part No is in row 6 of the file too;6:the same Code / Part No is in row 5 of the file too";
        // An unclosed quote makes the whole file a problem. The check gives no rows, and run
        // writes nothing.
        QTest::newRow("a quote never closed") << head + "C1,\"Bolt,1\n" << "en_US" << "never closed" << "" << "";
        // Without a column mapped to Code, the whole file is refused, not each row.
        QTest::newRow("no column for a field every material needs") << QByteArray("Material,Sell Price\nBolt,1\n") << "en_US"
                                                                    << "No column of the file is mapped to Code / Part No"
                                                                    << "" << "";
        // The length is given because the bytes contain zeros, which would end a plain C string
        // early.
        QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << "en_US" << "is not a spreadsheet" << ""
                                   << "";
        QTest::newRow("50 MB of one unbroken line") << QByteArray(50 * 1024 * 1024, 'a') << "en_US"
                                                    << "a cell of more than 32,767 characters" << "" << "";
        // The fixed seed 7 gives the same 50 MB every run. fillRange counts in quint32 words,
        // hence size / 4.
        QByteArray noise(50 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QTest::newRow("50 MB of noise") << noise << "en_US" << "is not a spreadsheet" << "" << "";
    }
    // For a file with a problem, run must refuse to write and the table must stay empty. Otherwise
    // the refusals are compared before anything is written, and the refused count must be the same
    // after run as at check.
    void anyFileGivesItsRowsOrTheReasonItCannot()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, locale);
        QFETCH(QString, problem);
        QFETCH(QString, stored);
        QFETCH(QString, refused);
        test::TempDatabase fixture(false);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "list.csv", content);
        // check only reads and judges the file; run then writes the Checked result.
        const imp::Checked checked = imp::check(fixture.db(), path, optionsFor(imp::Target::Materials, locale));
        if (!problem.isEmpty()) {
            QVERIFY2(checked.problem.contains(problem), qPrintable(checked.problem));
            QVERIFY(!imp::run(fixture.db(), checked).written);
            QCOMPARE(materials(fixture.db()), QString());
            return;
        }
        QCOMPARE(checked.problem, QString());
        QCOMPARE(refusals(checked), refused);
        const imp::Outcome outcome = imp::run(fixture.db(), checked);
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(materials(fixture.db()), stored);
        QCOMPARE(outcome.counts.refused, checked.counts.refused);
    }

    void aDamagedOrStrangeWorkbookIsToldNeverCrashes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("problem");
        // Each row gives a shape, built below, and a text the check's problem must contain, rather
        // than a crash.
        QTest::newRow("cut in half") << "cut" << "damaged or not a complete Excel workbook";
        QTest::newRow("a zip of something else") << "other zip" << "is not a spreadsheet";
        QTest::newRow("a shared text that is not there") << "bad index" << "shared text that is not there";
        QTest::newRow("a sheet cut off inside") << "cut sheet" << "damaged or not a complete Excel workbook";
        QTest::newRow("a cell that goes back") << "backwards" << "a cell out of place";
        QTest::newRow("entities that multiply") << "entities" << "damaged or not a complete Excel workbook";
    }
    void aDamagedOrStrangeWorkbookIsToldNeverCrashes()
    {
        QFETCH(QString, shape);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QString path;
        const QByteArray shared = "<si><t>Code</t></si><si><t>Material</t></si><si><t>Sell Price</t></si>";
        const QByteArray headings = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>";
        // Five hundred written rows give the file some size, and only the first half of its bytes
        // is kept.
        if (shape == "cut") {
            QList<QVariantList> rows{{"Code", "Material", "Sell Price"}};
            for (int i = 0; i < 500; ++i)
                rows << QVariantList{QStringLiteral("C%1").arg(i), QStringLiteral("Material %1").arg(i), 1.5};
            const QString whole = writtenWorkbook(dir, "whole.xlsx", rows);
            QFile f(whole);
            QVERIFY(f.open(QIODevice::ReadOnly));
            path = writeFile(dir, "cut.xlsx", f.read(f.size() / 2));
        } else if (shape == "other zip") {
            // This is a valid zip with no workbook parts in it.
            path = writeZip(dir, "other.xlsx", {{"readme.txt", "hello"}});
        } else if (shape == "bad index") {
            // There are three shared texts (indexes 0 to 2), so index 99 points at nothing.
            path = handMadeWorkbook(dir, "bad.xlsx", sheetXml(headings + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>99</v></c></row>"),
                                    shared);
        } else if (shape == "cut sheet") {
            // left(240) ends the sheet XML partway, before its closing tags.
            path = handMadeWorkbook(dir, "cutsheet.xlsx", sheetXml(headings + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>").left(240),
                                    shared);
        } else if (shape == "backwards") {
            // C2 comes before A2 in the same row, so the column goes backwards.
            path = handMadeWorkbook(dir, "back.xlsx",
                                    sheetXml(headings + "<row r=\"2\"><c r=\"C2\"><v>1</v></c><c r=\"A2\"><v>2</v></c></row>"),
                                    shared);
        } else if (shape == "entities") {
            // Entity a is ten characters, and each of b to j is ten references to the one before.
            // &j; would therefore stand for 10^10 characters.
            QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY a \"aaaaaaaaaa\">";
            for (int i = 1; i < 10; ++i)
                bomb += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">")
                            .arg(QChar('a' + i)).arg(QChar('a' + i - 1)).toUtf8();
            bomb += "]><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&j;</t></is></c></row></sheetData></worksheet>";
            path = handMadeWorkbook(dir, "bomb.xlsx", bomb, shared);
        }
        test::TempDatabase fixture(false);
        imp::Options options = optionsFor(imp::Target::Materials);
        // The damaged data is always on the "Prices" sheet, so the check is made to read that
        // sheet by name.
        options.sheet = "Prices";
        const imp::Checked checked = imp::check(fixture.db(), path, options);
        QVERIFY2(checked.problem.contains(problem), qPrintable(checked.problem));
    }

    void aWorkbookGivesItsTextsNumbersAndTheChosenSheet()
    {
        QTemporaryDir dir;
        // Text 1 is split into two runs, one of them bold, and must read "Material". Text 2
        // carries a phonetic reading in rPh, which must be left out, so it reads "漢字".
        const QByteArray shared = "<si><t>Code</t></si><si><r><t>Mate</t></r><r><rPr><b/></rPr><t>rial</t></r></si>"
                                  "<si><t>漢字</t><rPh sb=\"0\" eb=\"1\"><t>かんじ</t></rPh></si>";
        // Row 1 has no C cell, so the reader fills an empty string. Row 2 is absent altogether. B3
        // is a formula whose stored value is used, C3 is a boolean and D3 is a number.
        const QByteArray rows =
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>Sell Price</t></is></c></row>"
            "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"B3\" t=\"str\"><f>A3&amp;\"!\"</f><v>漢字!</v></c>"
            "<c r=\"C3\" t=\"b\"><v>1</v></c><c r=\"D3\"><v>1234.5678</v></c></row>";
        const QString path = handMadeWorkbook(dir, "hand.xlsx", sheetXml(rows), shared);
        // The sheet names come in the order the workbook lists them.
        QCOMPARE(sheetNames(path), QStringList({"Notes", "Prices"}));
        QString error;
        auto reader = openSheet(path, "Prices", &error);
        QVERIFY2(reader, qPrintable(error));
        QStringList cells;
        QVERIFY(reader->next(cells));
        QCOMPARE(cells, QStringList({"Code", "Material", "", "Sell Price"}));
        QVERIFY(reader->next(cells));
        // rowNumber reports the sheet's own row, 3, not a count of the rows read so far.
        QCOMPARE(reader->rowNumber(), 3);
        // The boolean 1 reads as "TRUE". The number keeps the digits as written in the file.
        QCOMPARE(cells, QStringList({"漢字", "漢字!", "TRUE", "1234.5678"}));
        QVERIFY(!reader->next(cells));
        // next() returning false with an empty error marks a normal end of the sheet, as opposed
        // to a failure part-way through.
        QCOMPARE(reader->error(), QString());
        QVERIFY(!openSheet(path, "Missing", &error));
        QVERIFY(error.contains("no sheet named Missing"));

        // Importing the same sheet maps Code, Material and Sell Price from row 1. C3 has no
        // heading, so it is dropped, and purchase price and Pcent come out 0.
        test::TempDatabase fixture(false);
        imp::Options options = optionsFor(imp::Target::Materials);
        options.sheet = "Prices";
        const imp::Outcome outcome = imp::run(fixture.db(), imp::check(fixture.db(), path, options));
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(materials(fixture.db()), QString("漢字|漢字!|0|1234.5678|0"));
    }

    void headingsAreMappedByNameWhateverTheirCase_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("the materials grid's own") << int(imp::Target::Materials)
                                                  << QStringList{"Code / Part No", "Material Description", "Purchase Price",
                                                                 "Sell Price", "Location", "Supplier"}
                                                  << QStringList{"Code", "Material", "Unit_Purchase_Price",
                                                                 "Unit_Sale_Price", "Location", "Supplier"};
        // "Price" maps to the sale price and "Mark-up %" to Pcent. "Notes" matches no field and
        // stays unmapped.
        QTest::newRow("a supplier's words") << int(imp::Target::Materials)
                                            << QStringList{"part no.", "DESCRIPTION", "unit cost", "Mark-up %", "Price", "Notes"}
                                            << QStringList{"Code", "Material", "Unit_Purchase_Price", "Pcent",
                                                           "Unit_Sale_Price", ""};
        // Both headings could mean Emp_Name, but a field is given to one heading only: the first
        // takes it and "Name" is left unmapped.
        QTest::newRow("column names, one field once") << int(imp::Target::Employees)
                                                      << QStringList{"Emp_Name", "Name", "Hourly Rate"}
                                                      << QStringList{"Emp_Name", "", "Emp_Rate"};
        QTest::newRow("clients") << int(imp::Target::Clients) << QStringList{"Client Name", "Client Code"}
                                 << QStringList{"Client", "Code"};
    }
    void headingsAreMappedByNameWhateverTheirCase()
    {
        QFETCH(int, target);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, fields);
        const auto t = imp::Target(target);
        // The mapping holds one entry per heading. Each is an index into fieldsOf(t), or a
        // negative number for a heading with no field.
        const imp::Mapping mapping = imp::guessMapping(t, headings);
        QStringList got;
        for (const int f : mapping)
            got << (f < 0 ? QString() : imp::fieldsOf(t).at(f).column);
        QCOMPARE(got, fields);
    }

    void aMappingFileSetsFieldsAndRules()
    {
        QTemporaryDir dir;
        // '#' starts a comment line. Fields are named either by heading ("Sell Price") or by
        // column ("Unit_Purchase_Price"). "Sell Price=" with nothing after it gives that field no
        // heading.
        const QString path = writeFile(dir, "map.txt",
                                       "# supplier X\nCode = Art.\nMaterial = Bezeichnung\nSell Price=\n"
                                       "Unit_Purchase_Price = EK\nexisting = skip\nprice = markup\nlocale = de_DE\n");
        imp::Options options = optionsFor(imp::Target::Materials);
        QString error;
        QVERIFY2(imp::readMappingFile(path, {"Art.", "Bezeichnung", "EK", "Price"}, options, &error), qPrintable(error));
        // The entries follow the headings: Art. goes to field 0, Bezeichnung to 1 and EK to 2.
        // "Price", which guessing alone would map to the sale price, ends up unmapped.
        QCOMPARE(options.mapping, imp::Mapping({0, 1, 2, -1}));
        QCOMPARE(options.existing, imp::Existing::Skip);
        QCOMPARE(options.pricing, imp::Pricing::FromMarkUp);
        QCOMPARE(options.locale.language(), QLocale::German);
        // Each bad line must fail the whole file, with an error naming what is wrong: an unknown
        // field, a heading the file lacks, an unknown rule or a line that is not an assignment.
        for (const auto &[text, why] : QList<QPair<QByteArray, QString>>{{"Colour = Farbe\n", "not a field"},
                                                                          {"Code = Nummer\n", "no column headed"},
                                                                          {"existing = maybe\n", "update, skip or add"},
                                                                          {"just words\n", "field = heading"}}) {
            imp::Options o = optionsFor(imp::Target::Materials);
            // All four cases reuse the name bad.txt, and each write replaces the last.
            QVERIFY(!imp::readMappingFile(writeFile(dir, "bad.txt", text), {"Art."}, o, &error));
            QVERIFY2(error.contains(why), qPrintable(error));
        }
    }

    void theRuleForRowsAlreadyInTheListDecidesWhatTheyBecome_data()
    {
        QTest::addColumn<int>("rule");
        // The counts are taken from the check, and the same four must come back from run.
        QTest::addColumn<QList<int>>("counts"); // added, updated, unchanged, skipped
        QTest::addColumn<QString>("stored");
        // Under Update, A1's sale price goes from 1.1 to 2 and is counted as updated. Its purchase
        // price 1 and mark-up 10 stay, since the file has no such columns. A2's 0.7500 equals
        // 0.75, so it is unchanged, and A3 is added.
        QTest::newRow("update") << int(imp::Existing::Update) << QList<int>{1, 1, 1, 0}
                                << "A1|Bolt|1|2|10;A2|Nut|0.5|0.75|0;A3|Pin|0|3|0";
        // Under Skip, both existing codes are skipped, even A2 whose price would not change. Only
        // A3 is added.
        QTest::newRow("skip") << int(imp::Existing::Skip) << QList<int>{1, 0, 0, 2}
                              << "A1|Bolt|1|1.1|10;A2|Nut|0.5|0.75|0;A3|Pin|0|3|0";
        // Under AddNew, every row is added, so A1 and A2 each appear twice. The new copies have
        // purchase price and mark-up 0.
        QTest::newRow("add as new") << int(imp::Existing::AddNew) << QList<int>{3, 0, 0, 0}
                                    << "A1|Bolt|1|1.1|10;A1|Bolt|0|2|0;A2|Nut|0|0.75|0;A2|Nut|0.5|0.75|0;A3|Pin|0|3|0";
    }
    void theRuleForRowsAlreadyInTheListDecidesWhatTheyBecome()
    {
        QFETCH(int, rule);
        QFETCH(QList<int>, counts);
        QFETCH(QString, stored);
        test::TempDatabase fixture(false);
        fixture.addMaterial("A1", "Bolt", 1, 10, 1.1, "Acme", "Bin");
        fixture.addMaterial("A2", "Nut", 0.5, 0, 0.75, "Acme", "Bin");
        QTemporaryDir dir;
        // An amount equal in value is unchanged.
        const QString path = writeFile(dir, "l.csv", "Code,Material,Sell Price\nA1,Bolt,2\nA2,Nut,0.7500\nA3,Pin,3\n");
        imp::Options options = optionsFor(imp::Target::Materials);
        options.existing = imp::Existing(rule);
        const imp::Checked checked = imp::check(fixture.db(), path, options);
        // The check's counts must match run's, so the counts shown before importing are the ones
        // that happen.
        const QList<int> checkedCounts{checked.counts.added, checked.counts.updated, checked.counts.unchanged,
                                       checked.counts.skipped};
        QCOMPARE(checkedCounts, counts);
        const imp::Outcome outcome = imp::run(fixture.db(), checked);
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(QList<int>({outcome.counts.added, outcome.counts.updated, outcome.counts.unchanged, outcome.counts.skipped}),
                 counts);
        QCOMPARE(materials(fixture.db()), stored);
    }

    void aSalePriceFromTheMarkUpIsTheOneTheWindowWouldStore()
    {
        test::TempDatabase fixture(false);
        fixture.addMaterial("A1", "Bolt", 1, 12.5, 1.1, "Acme", "Bin");
        QTemporaryDir dir;
        // A1 keeps its own mark-up (12.5 counts as 12); A2 brings one; A3 has none.
        const QString path = writeFile(dir, "l.csv",
                                       "Code,Material,Purchase Price,Mark-up,Sell Price\nA1,Bolt,100,,999\n"
                                       "A2,Nut,10,15,\nA3,Pin,1.005,,\n");
        imp::Options options = optionsFor(imp::Target::Materials);
        options.pricing = imp::Pricing::FromMarkUp;
        const imp::Outcome outcome = imp::run(fixture.db(), imp::check(fixture.db(), path, options));
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        // A1's stored Pcent stays 12.5 even though 12 was used for the price.
        QCOMPARE(materials(fixture.db()), QString("A1|Bolt|100|112|12.5;A2|Nut|10|11.5|15;A3|Pin|1.005|1.01|0"));
    }

    void clientsAndEmployeesAreMatchedByName()
    {
        test::TempDatabase fixture(false);
        fixture.addClient("K1", "Abe");
        fixture.addEmployee("Mia", 40);
        QTemporaryDir dir;
        // Clients are matched on the name without regard to case. "abe" finds Abe, so K1 becomes
        // K9 and the stored name becomes "abe", while Zoe is added. Ordering by ID shows the
        // updated client keeps its place.
        imp::Outcome outcome = imp::run(fixture.db(), imp::check(fixture.db(),
                                                                 writeFile(dir, "c.csv", "Client Code,Client Name\nK9,abe\nK2,Zoe\n"),
                                                                 optionsFor(imp::Target::Clients)));
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.updated, 1);
        QCOMPARE(fixture.db().query("SELECT Code, Client FROM Client ORDER BY ID").rows,
                 QVector<QVector<QVariant>>({{"K9", "abe"}, {"K2", "Zoe"}}));
        // Mia's rate is updated. Bo, with an empty rate, is refused, not added.
        outcome = imp::run(fixture.db(), imp::check(fixture.db(), writeFile(dir, "e.csv", "Employee,Rate\nMia,42.125\nBo,\n"),
                                                    optionsFor(imp::Target::Employees)));
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.updated, 1);
        QCOMPARE(outcome.counts.refused, 1);
        // fromUnits(421250) equals 42.125, so the rate keeps all three decimals.
        QCOMPARE(fixture.value("SELECT Emp_Rate FROM Employee WHERE Emp_Name = 'Mia'").value<Money>(), Money::fromUnits(421250));
    }

    void aFailureOrCancelPartWayWritesNothing()
    {
        test::TempDatabase fixture(false);
        fixture.addMaterial("M00700", "Old", 1, 0, 1, "", "");
        QTemporaryDir dir;
        // 900 rows: the one already in the list comes after two parts of new ones.
        const QString path = writeFile(dir, "l.csv", priceList(900));
        const imp::Checked checked = imp::check(fixture.db(), path, optionsFor(imp::Target::Materials));
        // Only M00700 is already in the list, so 899 of the 900 rows are new.
        QCOMPARE(checked.counts.added, 899);
        int calls = 0;
        // The progress callback returns false on its second call, which cancels the run. The rows
        // already sent must not remain.
        imp::Outcome outcome = imp::run(fixture.db(), checked, [&](qint64, qint64) { return ++calls < 2; });
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.written);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Materials"), 1);

        // The fixture makes updates of the Material column fail. The run only fails once it
        // reaches M00700, after the new rows of earlier parts, and those rows must be rolled back
        // too.
        fixture.refuseUpdates("Materials", "Material");
        outcome = imp::run(fixture.db(), checked);
        QVERIFY(!outcome.written);
        QVERIFY(!outcome.failure.isEmpty());
        fixture.removeObstacle("Materials");
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Materials"), 1);
        // The import's own record table must be empty as well, and lastImport must find nothing,
        // or undo would point at an import that never happened.
        QCOMPARE(fixture.db().queryNative("SELECT COUNT (*) FROM \"Ledgerline_Import\"").rows.first().first().toLongLong(), 0);
        QVERIFY(!imp::lastImport(fixture.db(), imp::Target::Materials));

        // The same Checked can be run again once the obstacle is gone. This time it writes all 900
        // rows.
        outcome = imp::run(fixture.db(), checked);
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Materials"), 900);
    }

    void anotherUsersChangeAfterTheCheckRefusesTheImport_data()
    {
        // `named` is the exact start of the failure text. Row numbers follow priceList: code Mn is
        // on row n + 2.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("named");
        QTest::newRow("a price changed") << "UPDATE Materials SET Unit_Sale_Price = 9 WHERE Code = 'M00003'"
                                         << "Row 5 of the file (material \"M00003\")";
        // The check counted M00005 as new, so a material of that code added by someone else also
        // refuses the import.
        QTest::newRow("a new code added") << "INSERT INTO Materials (Code, Material) VALUES ('M00005', 'Theirs')"
                                          << "Row 7 of the file (material \"M00005\")";
        QTest::newRow("a material deleted") << "DELETE FROM Materials WHERE Code = 'M00003'"
                                            << "Row 5 of the file (material \"M00003\")";
        QTest::newRow("one in a later part") << "UPDATE Materials SET Material = 'Theirs' WHERE Code = 'M00700'"
                                             << "Row 702 of the file (material \"M00700\")";
        // M00003 and M00006 both lie in the part spanning file rows 2 to 257. With two changes in
        // one part, the message names that span rather than one row.
        QTest::newRow("two in one part") << "UPDATE Materials SET Location = 'Shelf' WHERE Code IN ('M00003', 'M00006')"
                                         << "Rows 2 to 257 of the file";
    }
    void anotherUsersChangeAfterTheCheckRefusesTheImport()
    {
        QFETCH(QString, statement);
        QFETCH(QString, named);
        test::TempDatabase fixture(false);
        for (const char *code : {"M00003", "M00006", "M00700"})
            fixture.addMaterial(code, "Old", 1, 0, 1, "", "");
        QTemporaryDir dir;
        const QString path = writeFile(dir, "l.csv", priceList(900));
        // The check and run go through a second connection, while the other user's statement goes
        // through the fixture's own.
        const auto mine = fixture.openAnother();
        const imp::Checked checked = imp::check(*mine, path, optionsFor(imp::Target::Materials));
        QCOMPARE(checked.counts.updated, 3);
        fixture.db().execute(statement);
        const QString before = materials(fixture.db());
        const imp::Outcome outcome = imp::run(*mine, checked);
        QVERIFY(!outcome.written);
        QVERIFY2(outcome.failure.contains("another user") && outcome.failure.contains("Nothing was imported"),
                 qPrintable(outcome.failure));
        QVERIFY2(outcome.failure.startsWith(named + ":"), qPrintable(outcome.failure));
        // The other user's change must survive untouched, and nothing of the import may be added.
        QCOMPARE(materials(fixture.db()), before);
    }

    void aFileChangedAfterTheCheckIsRefused()
    {
        test::TempDatabase fixture(false);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "l.csv", priceList(5));
        const imp::Checked checked = imp::check(fixture.db(), path, optionsFor(imp::Target::Materials));
        // The path stays the same but every code shifts by one. run must detect that the file is
        // no longer the one checked.
        writeFile(dir, "l.csv", priceList(5, 1));
        const imp::Outcome outcome = imp::run(fixture.db(), checked);
        QVERIFY(!outcome.written);
        QVERIFY2(outcome.failure.contains("has changed since it was checked"), qPrintable(outcome.failure));
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Materials"), 0);
    }

    void undoGivesBackTheListAsItWasToTheLastUnit()
    {
        test::TempDatabase fixture(false);
        fixture.addMaterial("M00001", "Old one", 1.2345, 7, 9.8765, "Acme", "Bin 1");
        fixture.addMaterial("M00002", "Old two", 2, 0, 3, "", "");
        const QString before = materials(fixture.db());
        QTemporaryDir dir;
        const QString path = writeFile(dir, "l.csv", priceList(600));
        imp::Outcome outcome = imp::run(fixture.db(), imp::check(fixture.db(), path, optionsFor(imp::Target::Materials)));
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.updated, 2);
        const auto last = imp::lastImport(fixture.db(), imp::Target::Materials);
        QVERIFY(last);
        // The record keeps the file's name without its directory.
        QCOMPARE(last->file, QString("l.csv"));
        QCOMPARE(last->added, 598);

        // Undo runs on another connection, so it cannot depend on state kept by the connection
        // that imported.
        const auto other = fixture.openAnother();
        imp::Counts undone;
        QCOMPARE(imp::undoLastImport(*other, imp::Target::Materials, &undone), QString());
        QCOMPARE(undone.added, 598);
        QCOMPARE(undone.updated, 2);
        // All 598 added rows must be gone. The two updated rows must get back their exact old
        // amounts, such as 1.2345 and 9.8765, and their old descriptions.
        QCOMPARE(materials(fixture.db()), before);
        QCOMPARE(fixture.value("SELECT Supplier FROM Materials WHERE Code = 'M00001'").toString(), QString("Acme"));
        QVERIFY(!imp::lastImport(fixture.db(), imp::Target::Materials));
        // After one undo there is no import left to undo, and a second attempt is refused with a
        // message.
        QVERIFY(imp::undoLastImport(fixture.db(), imp::Target::Materials).contains("no import of the materials"));
    }

    void undoFindsEveryImportedRowAsTheDatabaseKeepsIt_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("pricing");
        const QByteArray head = "Code,Material,Purchase Price,Mark-up,Sell Price,Supplier,Location\n";
        // Each row of data is one file. Its A1 updates an existing material and its A2 is added.
        // The rows mix empty and absent fields, padded text, extreme and fractional amounts,
        // worked-out sale prices and text in several scripts, all of which undo must still find as
        // stored.
        QTest::newRow("empty and missing texts") << head + "A1,Bolt,1,,2,,\nA2,\" Nut \",,,3,,\"\"\n" << int(imp::Pricing::FileSalePrice);
        QTest::newRow("fractions and the extremes") << head + "A1,Bolt,0.0001,33.333333333333336,922337203685477.5807,Acme,\n"
                                                              "A2,Nut,1.005,1e-7,0,,Bin\n"
                                                    << int(imp::Pricing::FileSalePrice);
        QTest::newRow("sale prices worked out") << head + "A1,Bolt,1.005,12.5,,,\nA2,Nut,3,,,Caf\xC3\xA9 \xE2\x82\xAC,\n"
                                                << int(imp::Pricing::FromMarkUp);
        QTest::newRow("other scripts and marks") << head + "A1,\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x94\xA9,1,,1,\"a, \"\"b\"\"\",'=x\n"
                                                            "A2,\xD0\x93\xD0\xB0\xD0\xB9\xD0\xBA\xD0\xB0 \xCC\x81,1,,1,,\n"
                                                 << int(imp::Pricing::FileSalePrice);
    }
    void undoFindsEveryImportedRowAsTheDatabaseKeepsIt()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, pricing);
        test::TempDatabase fixture(false);
        // A1 holds values unlike any row of the data, so a wrong restore would show in the
        // comparison.
        fixture.addMaterial("A1", "Old", 2, 7.5, 3, "Them", "Yard"); // updated; A2 is added
        const QString before = materials(fixture.db());
        QTemporaryDir dir;
        imp::Options options = optionsFor(imp::Target::Materials);
        options.pricing = imp::Pricing(pricing);
        const imp::Outcome outcome = imp::run(fixture.db(), imp::check(fixture.db(), writeFile(dir, "l.csv", content), options));
        QVERIFY2(outcome.written, qPrintable(outcome.failure));
        QCOMPARE(outcome.counts.added + outcome.counts.updated, 2);
        imp::Counts undone;
        // Undo on another connection must find both rows, whatever form the database gave their
        // values.
        QCOMPARE(imp::undoLastImport(*fixture.openAnother(), imp::Target::Materials, &undone), QString());
        QCOMPARE(undone.added + undone.updated, 2);
        QCOMPARE(materials(fixture.db()), before);
    }

    void undoIsRefusedOnceAnotherChangeTouchedAnImportedRow_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("why");
        QTest::newRow("an updated row edited") << "UPDATE Materials SET Location = 'Shelf' WHERE Code = 'M00001'"
                                               << "the material \"M00001\" has been changed";
        QTest::newRow("an added row edited") << "UPDATE Materials SET Unit_Sale_Price = 1 WHERE Code = 'M00004'"
                                             << "the material \"M00004\" has been changed";
        // An added row that has been deleted also blocks undo.
        QTest::newRow("an added row deleted") << "DELETE FROM Materials WHERE Code = 'M00004'" << "has been deleted";
    }
    void undoIsRefusedOnceAnotherChangeTouchedAnImportedRow()
    {
        QFETCH(QString, statement);
        QFETCH(QString, why);
        test::TempDatabase fixture(false);
        fixture.addMaterial("M00001", "Old one", 1, 0, 2, "", "");
        QTemporaryDir dir;
        // priceList(6) gives M00000 to M00005. M00001 is updated by the import and the other five,
        // M00004 among them, are added.
        const QString path = writeFile(dir, "l.csv", priceList(6));
        QVERIFY(imp::run(fixture.db(), imp::check(fixture.db(), path, optionsFor(imp::Target::Materials))).written);
        fixture.db().execute(statement);
        const QString after = materials(fixture.db());
        // A refused undo must say why and that nothing changed. The list must be as the other
        // change left it, and the import must stay recorded.
        const QString refused = imp::undoLastImport(*fixture.openAnother(), imp::Target::Materials);
        QVERIFY2(refused.contains(why) && refused.contains("Nothing was changed"), qPrintable(refused));
        QCOMPARE(materials(fixture.db()), after);
        QVERIFY(imp::lastImport(fixture.db(), imp::Target::Materials));
    }
};

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(tst_Import)
#include "tst_import.moc"
