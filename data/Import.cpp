/*
 * Imports the rows of a spreadsheet file into one of three lists (materials, clients or employees)
 * and can undo the most recent import of a list. check() reads the file in parts of kPartRows rows
 * through readParts and turns each row's cells into field values with a Pass. It then looks the
 * rows up in the list, decides what each would do, and keeps a fingerprint of every part and of
 * the list rows each part names. run() must be given that Checked result: inside one transaction
 * it reads the file again and repeats the same evaluation and look-up. It stops when a part's
 * fingerprints differ, and otherwise updates and inserts rows, writing for each part a journal of
 * keys, earlier values and row fingerprints. undoLastImport() replays that journal, refusing when
 * any row it names was deleted or has changed since.
 */
#include "Import.h"

#include "Database.h"
#include "SalePrice.h"
#include "Schema.h"
#include "SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>

namespace ll::import {

namespace {

// Rows go to the engine in parts of this many: one look-up, one insert and one journal
// entry a part instead of one a row.
constexpr int kPartRows = 256;

// Refused is the zero value, so a fresh RowWork counts as refused until evaluate() sets it. The
// numeric value is added into each row's list fingerprint in partOf(), and it is stored in 3 bits
// of check()'s Seen, which fits all six values. Duplicate is set only after the search for
// repeated keys, never by decide().
enum RowOutcome : quint8 { Refused, Add, Update, Unchanged, Skip, Duplicate };

// FNV-1a over UTF-16 text: a fingerprint that stays the same from one run to the next.
quint64 fingerprint(quint64 hash, QStringView text)
{
    // Each UTF-16 code unit is folded in separately, so a character outside the basic plane counts
    // as its two surrogate units.
    for (const QChar c : text) {
        hash = (hash ^ c.unicode()) * 1099511628211ull;
    }
    return (hash ^ 0x1F) * 1099511628211ull; // ends each text, so "ab","c" differs from "a","bc"
}
// The start value of every fingerprint chain here: the cells of a row, the list rows a row
// matches, a part's chains and a row's values.
constexpr quint64 kFingerprintStart = 14695981039346656037ull;

// Keeps only letters and digits, case-folded, so spacing, punctuation and case do not matter when
// headings are compared. "Unit_Sale_Price", "Unit Sale Price" and "unit-sale price" all become
// "unitsaleprice". A text without letters or digits becomes empty.
QString normalHeading(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toCaseFolded();
    return out;
}

// A field of a list together with the extra headings that guessMapping() tries only in its last
// pass.
struct FieldDef {
    Field field;
    QStringList names; // headings that name it, besides its column and caption
};

// The tables are built once and never change. A field's place in its vector is the number the
// mapping stores, and also its place in RowWork::values and in the look-up's result columns. It is
// the place in the "b" arrays of the journal too, so reordering the entries changes how journals
// already written are read back.
const QVector<FieldDef> &definitions(Target target)
{
    static const QVector<FieldDef> materials = {
        {{QStringLiteral("Code"), QStringLiteral("Code / Part No"), Kind::Text},
         {QStringLiteral("Part No"), QStringLiteral("Part Number"), QStringLiteral("Item Code"), QStringLiteral("SKU")}},
        {{QStringLiteral("Material"), QStringLiteral("Material Description"), Kind::Text},
         {QStringLiteral("Description"), QStringLiteral("Item")}},
        {{QStringLiteral("Unit_Purchase_Price"), QStringLiteral("Purchase Price"), Kind::Currency},
         {QStringLiteral("Unit Purchase Price"), QStringLiteral("Cost"), QStringLiteral("Unit Cost"),
          QStringLiteral("Net Price")}},
        {{QStringLiteral("Pcent"), QStringLiteral("Percentage"), Kind::Number},
         {QStringLiteral("Mark-up"), QStringLiteral("Markup"), QStringLiteral("Mark-up %"), QStringLiteral("%")}},
        {{QStringLiteral("Unit_Sale_Price"), QStringLiteral("Sell Price"), Kind::Currency},
         {QStringLiteral("Unit Sale Price"), QStringLiteral("Sale Price"), QStringLiteral("Price"),
          QStringLiteral("List Price")}},
        {{QStringLiteral("Supplier"), QStringLiteral("Supplier"), Kind::Text}, {QStringLiteral("Vendor")}},
        {{QStringLiteral("Location"), QStringLiteral("Location"), Kind::Text}, {QStringLiteral("Bin")}},
    };
    static const QVector<FieldDef> clients = {
        {{QStringLiteral("Code"), QStringLiteral("Client Code"), Kind::Text}, {}},
        {{QStringLiteral("Client"), QStringLiteral("Client Name"), Kind::Text},
         {QStringLiteral("Name"), QStringLiteral("Customer")}},
    };
    static const QVector<FieldDef> employees = {
        {{QStringLiteral("Emp_Name"), QStringLiteral("Employee"), Kind::Text},
         {QStringLiteral("Employee Name"), QStringLiteral("Name")}},
        {{QStringLiteral("Emp_Rate"), QStringLiteral("Rate"), Kind::Currency},
         {QStringLiteral("Hourly Rate"), QStringLiteral("Rate per Hour")}},
    };
    // Employees, and any value the switch does not name, get the employees' fields.
    switch (target) {
    case Target::Materials:
        return materials;
    case Target::Clients:
        return clients;
    case Target::Employees:
        break;
    }
    return employees;
}

// A linear search by column name. It returns -1 when the list has no such field, for example
// Unit_Purchase_Price for clients, which is why Pass keeps -1 for the price fields outside
// materials.
int fieldIndex(Target target, const QString &column)
{
    const auto &defs = definitions(target);
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].field.column == column)
            return i;
    return -1;
}

// The fields a row must fill, under the options' price rule.
bool required(const Options &options, const QString &column)
{
    // Materials need Code, Material and one price: the sale price when the file gives it, else the
    // purchase price. Under FromMarkUp the sale price is not required, because decideOne() works
    // it out. Every field of clients and employees is required.
    switch (options.target) {
    case Target::Materials:
        return column == QLatin1String("Code") || column == QLatin1String("Material")
            || column == (options.pricing == Pricing::FileSalePrice ? QLatin1String("Unit_Sale_Price")
                                                                    : QLatin1String("Unit_Purchase_Price"));
    case Target::Clients:
    case Target::Employees:
        return true;
    }
    return false;
}

bool computesSale(const Options &options)
{
    // True only for materials priced from the mark-up. evaluate() then ignores any column mapped
    // to the sale price, and decideOne() writes the computed amount instead.
    return options.target == Target::Materials && options.pricing == Pricing::FromMarkUp;
}

QString quoted(const QString &name)
{
    // Wraps an identifier in double quotes, so a table or column name keeps its case and spelling
    // in the SQL.
    return QStringLiteral("\"%1\"").arg(name);
}

// A stored value as one text, the same whichever engine read it: amounts in units, numbers
// to the last digit. Null stays null.
QJsonValue encode(const QVariant &value)
{
    // Null and invalid both become JSON null, which decode() turns back into an invalid QVariant.
    if (value.isNull() || !value.isValid())
        return QJsonValue::Null;
    // Money is written as its whole count of units, so an amount compares exactly. A double is
    // written with 17 significant digits so that it reads back to the same value, for example 12.5
    // gives "12.5". encode() is what decideOne() compares and what the journal's "b" arrays hold.
    if (value.typeId() == qMetaTypeId<Money>())
        return QString::number(value.value<Money>().units());
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

// The field's kind decides the type read back: Currency texts become Money through their unit
// count, Number texts become doubles, and anything else stays text. A text that is not a number
// reads as zero through Qt's conversions.
QVariant decode(const QJsonValue &value, Kind kind)
{
    if (value.isNull())
        return {};
    const QString text = value.toString();
    switch (kind) {
    case Kind::Currency:
        return QVariant::fromValue(Money::fromUnits(text.toLongLong()));
    case Kind::Number:
        return text.toDouble();
    default:
        return text;
    }
}

// What one row of a list holds in its first `count` values (the import's fields), as a
// fingerprint: the same for the values written as for the values the engine reads back.
quint64 rowFingerprint(const QVector<QVariant> &row, int count)
{
    // Each value as encode() writes it; a text, an amount or a whole number without making
    // a copy of it first.
    const auto whole = [](quint64 hash, qint64 n) {
        // The digits are built from the end of a 24-slot buffer, which holds the 20 digits of the
        // largest 64-bit value plus a sign. The result is the same text QString::number gives, so
        // the hash equals the one encode() would lead to.
        char16_t digits[24];
        qsizetype at = 24;
        // The magnitude is taken in unsigned arithmetic, so even the most negative qint64 is
        // negated without signed overflow.
        quint64 rest = n < 0 ? 0 - quint64(n) : quint64(n);
        do {
            digits[--at] = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (n < 0)
            digits[--at] = u'-';
        return fingerprint(hash, QStringView(digits + at, 24 - at));
    };
    quint64 hash = kFingerprintStart;
    for (int c = 0; c < count; ++c) {
        const QVariant &value = row.at(c);
        // A text is hashed straight from the stored QString, without copying it out of the
        // variant.
        if (value.typeId() == QMetaType::QString) {
            hash = fingerprint(hash, *static_cast<const QString *>(value.constData()));
            continue;
        }
        if (value.typeId() == qMetaTypeId<Money>()) {
            hash = whole(hash, value.value<Money>().units());
            continue;
        }
        if (value.typeId() == QMetaType::Double) {
            // A whole number below 10^15 has all its digits within 17.
            const double number = *static_cast<const double *>(value.constData());
            // For a whole number below 10^15, 'g' with 17 digits prints plain digits, so 42.0
            // hashes as "42" just as encode() would write it. Negative zero is left to encode(),
            // which writes it with its sign, while whole() would write "0".
            if (number == std::trunc(number) && std::abs(number) < 1e15 && !(number == 0 && std::signbit(number))) {
                hash = whole(hash, qint64(number));
                continue;
            }
        }
        const QJsonValue v = encode(value);
        // A null is hashed as a one-character marker, so a null field and an empty text give
        // different fingerprints.
        hash = fingerprint(hash, v.isNull() ? QStringView(u"\x01") : QStringView(v.toString()));
    }
    return hash;
}

bool isBlank(QStringView text)
{
    // An empty text counts as blank, because all_of is true over an empty range.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

QString describeAmountProblem(const QString &caption, const QString &text)
{
    // Chooses between two messages. When parseNumber accepts the text, or the text has 16 or more
    // digits, it is taken to be too large. For example, "12345678901234567" has 17 digits and is
    // reported as beyond the largest amount; "abc" is reported as not an amount.
    int digits = 0;
    for (const QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    bool number = false;
    parseNumber(text, &number);
    if (number || digits >= 16)
        return QStringLiteral("%1 \"%2\" is beyond the largest amount that can be stored").arg(caption, text);
    return QStringLiteral("%1 \"%2\" is not an amount").arg(caption, text);
}

// One row of the file as the list would take it.
struct RowWork {
    // The reader's own row number, used in messages. index counts only the non-blank data rows
    // from 0, and is what check() and run() use to find the same row again.
    int row = 0;
    int index = 0; // among the data rows
    QStringList cells;
    // One slot per field, not per column of the file. An invalid slot means the field is left as
    // the list has it.
    QVector<QVariant> values; // per field; invalid where the file gives nothing
    // The match field's value as text. It is what the look-up sends and what duplicates are
    // searched by.
    QString key;
    QString reason;
    // A fingerprint of every cell of the row, mapped or not, so that any change to the row in the
    // file changes its part's fingerprint.
    quint64 cellPrint = 0;
    // After the look-up:
    QVector<int> matches; // rows of the part's look-up result
    quint8 outcome = Refused;
    // A fingerprint of the keys and values of the list rows this row matched. It is the start
    // value when there was no match.
    quint64 listPrint = 0;
    QVector<QVariant> written; // per field, what is written (invalid: left as it is)
};

// The per-list state shared by check() and run(): the field table, the table, the key column and
// the places of the match and price fields. evaluate() is per row and reads nothing from the
// database. decide() queries the list once per part, and lookAtList() should run first, in the
// same transaction, so that an empty list skips the queries.
class Pass {
public:
    Pass(Database &db, const Options &options) : m_db(db), m_options(options), m_defs(definitions(options.target))
    {
        m_table = tableOf(options.target);
        m_key = schema::keyOf(m_table);
        // Field numbers, worked out once. The price fields stay -1 for clients and employees.
        m_match = fieldIndex(options.target, matchColumnOf(options.target));
        m_purchase = fieldIndex(options.target, QStringLiteral("Unit_Purchase_Price"));
        m_percent = fieldIndex(options.target, QStringLiteral("Pcent"));
        m_sale = fieldIndex(options.target, QStringLiteral("Unit_Sale_Price"));
    }

    // Whether the list holds any row: an empty one answers every look-up without asking.
    void lookAtList()
    {
        // LIMIT 1 only asks whether any row exists. When none does, decide() sends no query and
        // every row that is not refused is added.
        m_listEmpty = m_db.queryNative(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(m_table))).rows.isEmpty();
    }

    // Reads a row's cells into values; sets the reason when it cannot be taken.
    void evaluate(RowWork &w) const
    {
        // Every slot starts invalid, so a field no column is mapped to is never written on an
        // update.
        w.values = QVector<QVariant>(m_defs.size());
        quint64 print = kFingerprintStart;
        for (const QString &cell : std::as_const(w.cells))
            print = fingerprint(print, cell);
        w.cellPrint = print;
        QStringList reasons;
        // The mapping is indexed by the file's column and gives a field number, or -1 when the
        // column is not imported.
        for (int column = 0; column < m_options.mapping.size(); ++column) {
            // The mapping is read on every row, so a mapping that check() guesses after building
            // this Pass still takes effect.
            const int f = m_options.mapping.at(column);
            if (f < 0)
                continue;
            const Field &field = m_defs.at(f).field;
            if (field.column == QLatin1String("Unit_Sale_Price") && computesSale(m_options))
                continue;
            // value() gives an empty text where a row has fewer cells than there are headings, so
            // a missing cell counts as blank.
            const QString text = w.cells.value(column);
            const bool blank = isBlank(text);
            // A blank required field refuses the row. A blank optional field goes on to the
            // handling of its kind.
            if (blank && required(m_options, field.column)) {
                reasons << QStringLiteral("%1 is empty").arg(field.caption);
                continue;
            }
            switch (field.kind) {
            case Kind::Text:
                // A text that fits is kept exactly as the cell has it, surrounding spaces
                // included. A blank optional text is kept as well, so an update writes it over
                // what the list had.
                if (text.size() > schema::kTextLength)
                    reasons << QStringLiteral("%1 has %2 characters; at most %3 fit")
                                   .arg(field.caption).arg(text.size()).arg(schema::kTextLength);
                else
                    w.values[f] = text;
                break;
            case Kind::Currency: {
                if (blank) {
                    // A blank optional price is stored as a default Money instead of being left as
                    // it is.
                    w.values[f] = QVariant::fromValue(Money()); // as the window stores an empty price
                    break;
                }
                // The amount is read in the options' locale, and a negative result is refused.
                const auto amount = Money::parseInLocale(text, m_options.locale);
                if (!amount)
                    reasons << describeAmountProblem(field.caption, text.trimmed());
                else if (amount->units() < 0)
                    reasons << QStringLiteral("%1 \"%2\" is negative").arg(field.caption, text.trimmed());
                else
                    w.values[f] = QVariant::fromValue(*amount);
                break;
            }
            case Kind::Number: {
                // A blank mark-up stays invalid. An update then leaves the list's value, and an
                // addition gets 0.0 in decideOne().
                if (blank)
                    break; // the mark-up stays as the list has it
                bool ok = false;
                // The locale's reading is tried first and parseNumber() second. An infinite or NaN
                // result is refused like text.
                double number = m_options.locale.toDouble(text.trimmed(), &ok);
                if (!ok)
                    number = parseNumber(text, &ok);
                if (!ok || !std::isfinite(number))
                    reasons << QStringLiteral("%1 \"%2\" is not a number").arg(field.caption, text.trimmed());
                else
                    w.values[f] = number;
                break;
            }
            default:
                break;
            }
        }
        // A refused row may have an empty key. It is never sent to the engine.
        w.key = w.values.value(m_match).toString();
        w.reason = reasons.join(QStringLiteral("; "));
        // Add is provisional here: decide() turns it into Update, Unchanged, Skip or Refused.
        w.outcome = w.reason.isEmpty() ? Add : Refused;
    }

    // Looks up the rows of the list that the part's rows name, and decides what each does.
    // Returns the look-up result (the rows' columns in the fields' order, then the key).
    ResultSet decide(QVector<RowWork> &part)
    {
        // Only rows that can still be taken are looked up, and none at all when the list is empty.
        // At most kPartRows parameters are sent, one per row.
        QStringList keys;
        QVariantList params;
        for (const RowWork &w : std::as_const(part))
            if (w.outcome != Refused && !m_listEmpty) {
                keys << QStringLiteral("?");
                params << w.key;
            }
        ResultSet found;
        if (!params.isEmpty()) {
            QStringList columns;
            for (const FieldDef &d : m_defs)
                columns << quoted(d.field.column);
            columns << quoted(m_key);
            // The field columns come first, in field order, and the list's key column last, so
            // row.at(f) lines up with RowWork::values and last() is the row's key.
            found = m_db.queryNative(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                                         .arg(columns.join(QStringLiteral(", ")), quoted(m_table),
                                              quoted(matchColumnOf(m_options.target)), keys.join(QStringLiteral(", "))),
                                     params);
        }
        // The engine compares without regard to case; so does the match here.
        QHash<QString, QVector<int>> byKey;
        for (int r = 0; r < found.rows.size(); ++r)
            byKey[found.rows.at(r).at(m_match).toString().toCaseFolded()] << r;
        for (RowWork &w : part) {
            if (w.outcome == Refused)
                continue;
            // With an empty result every row keeps no matches, and becomes an addition.
            if (!byKey.isEmpty())
                w.matches = byKey.value(w.key.toCaseFolded());
            quint64 print = kFingerprintStart;
            for (const int r : std::as_const(w.matches)) {
                // Each matched row contributes its key and then the fingerprint of its field
                // values. A deleted, changed or newly matching row therefore changes listPrint.
                print = fingerprint(print, found.rows.at(r).last().toString());
                print = (print ^ rowFingerprint(found.rows.at(r), int(m_defs.size()))) * 1099511628211ull;
            }
            w.listPrint = print;
            decideOne(w, found);
        }
        return found;
    }

    const QVector<FieldDef> &defs() const { return m_defs; }
    QString table() const { return m_table; }
    QString key() const { return m_key; }

private:
    void decideOne(RowWork &w, const ResultSet &found) const
    {
        // Only an update with exactly one match changes an existing row. Under AddNew the matches
        // are ignored and the row is added anyway.
        const bool update = m_options.existing == Existing::Update && w.matches.size() == 1;
        // Skip decides as soon as anything matches. Such a row is never priced or compared.
        if (!w.matches.isEmpty() && m_options.existing == Existing::Skip) {
            w.outcome = Skip;
            return;
        }
        if (w.matches.size() > 1 && m_options.existing == Existing::Update) {
            w.outcome = Refused;
            // For example, "2 materials in the list have this code; which one to update is not
            // clear".
            w.reason = QStringLiteral("%1 %2s in the list have this %3; which one to update is not clear")
                           .arg(w.matches.size()).arg(nounOf(m_options.target), keyWord());
            return;
        }
        w.written = w.values;
        // The list's row is used only for an update. An addition never borrows the list's mark-up.
        const QVector<QVariant> *existing = update ? &found.rows.at(w.matches.first()) : nullptr;
        if (computesSale(m_options)) {
            const int purchase = m_purchase;
            const int percent = m_percent;
            const int sale = m_sale;
            // The file's mark-up, else the one the list has for the material, else none.
            QVariant markUp = w.values.at(percent);
            if (!markUp.isValid() && existing)
                markUp = existing->at(percent);
            // An invalid mark-up reads as 0.0. The purchase price is a required field under
            // FromMarkUp, so it is always a valid Money here.
            const auto amount = saleAmount(w.values.at(purchase).value<Money>(), markUp.toDouble());
            if (!amount) {
                w.outcome = Refused;
                w.reason = QStringLiteral("the sale price worked out from %1 is beyond the largest amount that can be "
                                          "stored")
                               .arg(w.values.at(purchase).value<Money>().toPlainText());
                return;
            }
            // The computed sale price always replaces whatever the file gave.
            w.written[sale] = QVariant::fromValue(*amount);
        }
        if (!update) {
            // A new material has what the window gives one left empty: no mark-up, no price.
            if (m_options.target == Target::Materials) {
                // After this an addition holds a value in every field: the required ones from the
                // file, and these two filled. run() inserts all the fields of each added row.
                if (!w.written.at(m_percent).isValid())
                    w.written[m_percent] = 0.0;
                if (!w.written.at(m_purchase).isValid())
                    w.written[m_purchase] = QVariant::fromValue(Money());
            }
            w.outcome = Add;
            return;
        }
        // Only the fields that would be written are compared, as encode() texts. A price of 10.50
        // against a stored 1050 units compares equal, and the row is Unchanged.
        bool same = true;
        for (int f = 0; f < w.written.size() && same; ++f)
            if (w.written.at(f).isValid())
                same = encode(w.written.at(f)) == encode(existing->at(f));
        w.outcome = same ? Unchanged : Update;
    }

    QString keyWord() const
    {
        return m_options.target == Target::Materials ? QStringLiteral("code") : QStringLiteral("name");
    }

    Database &m_db;
    // Pass keeps a reference, so the Options must outlive it. check() passes its own copy inside
    // Checked.
    const Options &m_options;
    // A reference to the static table from definitions(), valid for the whole program.
    const QVector<FieldDef> &m_defs;
    QString m_table;
    QString m_key;
    int m_match = 0;
    int m_purchase = -1; // of the materials' fields; -1 for the other lists
    int m_percent = -1;
    int m_sale = -1;
    bool m_listEmpty = false;
};

// Reads the file's heading row and then its data rows in parts, handing each part over.
// Returns an empty text, or why the file could not be read to its end.
QString readParts(SheetReader &reader, QStringList *headings, const std::function<bool(QVector<RowWork> &)> &onPart,
                  const Progress &progress, bool *cancelled)
{
    // A row whose cells are all blank is skipped wherever it is, before the headings or between
    // data rows, and it takes no index.
    const auto blank = [](const QStringList &cells) {
        return std::all_of(cells.cbegin(), cells.cend(), [](const QString &c) { return isBlank(c); });
    };
    QStringList cells;
    bool haveHeadings = false;
    QVector<RowWork> part;
    int index = 0;
    // Hands over the part that has been collected. Progress is reported only after a part is
    // handed successfully. When onPart refuses, the read stops without setting cancelled, and the
    // caller keeps its own reason.
    const auto hand = [&] {
        if (part.isEmpty())
            return true;
        if (!onPart(part))
            return false;
        part.clear();
        // Progress is asked only when one is given. Returning false cancels the read.
        if (progress && !progress(reader.position(), reader.size())) {
            *cancelled = true;
            return false;
        }
        return true;
    };
    while (reader.next(cells)) {
        if (blank(cells))
            continue;
        // The first row that is not blank is taken as the headings, whichever row of the sheet it
        // is.
        if (!haveHeadings) {
            *headings = cells;
            haveHeadings = true;
            continue;
        }
        RowWork w;
        w.row = reader.rowNumber();
        w.index = index++;
        w.cells = cells;
        part << std::move(w);
        // A part is handed after every kPartRows rows. Returning an empty text on a stop lets the
        // caller tell the reasons apart through cancelled and its own failure.
        if (part.size() >= kPartRows && !hand())
            return {};
    }
    // A read error is reported before the last part is handed, so the rows collected since the
    // last full part are never looked at.
    if (!reader.error().isEmpty())
        return reader.error();
    if (!hand())
        return {};
    // Only a file with no non-blank row at all is refused here. Headings without data rows read
    // without error.
    if (!haveHeadings)
        return QStringLiteral("The file holds no rows.");
    return {};
}

QString mappingProblem(const Options &options)
{
    const auto &defs = definitions(options.target);
    // The first required field with no column is reported first, then the first field with two
    // columns. For example, a file that maps nothing to Code is refused before any row is read.
    for (int f = 0; f < defs.size(); ++f)
        if (required(options, defs[f].field.column) && !options.mapping.contains(f))
            return QStringLiteral("No column of the file is mapped to %1, which every %2 needs.")
                .arg(defs[f].field.caption, nounOf(options.target));
    for (int f = 0; f < defs.size(); ++f)
        if (options.mapping.count(f) > 1)
            return QStringLiteral("Two columns of the file are mapped to %1.").arg(defs[f].field.caption);
    return {};
}

void countOutcome(Counts &counts, quint8 outcome, int by)
{
    // by is -1 when check() takes a row back from its first outcome to count it as a duplicate.
    // Refused, Duplicate and anything else all land in refused.
    switch (outcome) {
    case Add:
        counts.added += by;
        break;
    case Update:
        counts.updated += by;
        break;
    case Unchanged:
        counts.unchanged += by;
        break;
    case Skip:
        counts.skipped += by;
        break;
    default:
        counts.refused += by;
    }
}

QString rowLabel(const RowWork &w, Target target)
{
    return QStringLiteral("Row %1 of the file (%2 \"%3\")").arg(w.row).arg(nounOf(target), w.key);
}

// A prime below 2^31: the sums of a part stay exact in 64 bits.
constexpr quint64 kSumPrime = 2147483647;

// Scrambles all 64 bits of its input. Because each step mixes the chain so far with the next row,
// the order of the rows changes the result.
quint64 mixed(quint64 x)
{
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// What run() finds again of a part of the file, once its rows are evaluated and decided.
Checked::Part partOf(const QVector<RowWork> &part)
{
    Checked::Part out;
    out.cells = kFingerprintStart;
    out.list = kFingerprintStart;
    quint64 sum = 0;
    quint64 weighted = 0;
    for (int i = 0; i < part.size(); ++i) {
        const RowWork &w = part.at(i);
        out.cells = mixed(out.cells ^ w.cellPrint);
        // The outcome is added to the list fingerprint, so a row that comes out differently
        // against the same list rows still changes the part's list print.
        const quint64 state = mixed(w.listPrint + w.outcome);
        out.list = mixed(out.list ^ state);
        // Each state is reduced below the prime. Multiplied by a place of at most kPartRows (256),
        // it stays below 2^39, so the weighted sum never overflows.
        const quint64 n = state % kSumPrime;
        sum = (sum + n) % kSumPrime;
        weighted = (weighted + n * quint64(i + 1)) % kSumPrime;
    }
    out.listSum = quint32(sum);
    out.listWeighted = quint32(weighted);
    // run() compares cells, rows and list. The two sums are used only by listChanged() to name a
    // row.
    out.rows = int(part.size());
    return out;
}

// Why the import stops when the list no longer holds for a part's rows what it held when the
// file was checked. When one row's look-up differs, the sums differ by its number n and by n
// times its place, which names it; else the part's rows are named.
QString listChanged(const QVector<RowWork> &part, const Checked::Part &was, const Checked::Part &now, Target target)
{
    // Adding the prime before subtracting keeps the unsigned difference from going below zero.
    // Both sums are below the prime.
    const quint64 sum = (kSumPrime + was.listSum - now.listSum) % kSumPrime;
    const quint64 weighted = (kSumPrime + was.listWeighted - now.listWeighted) % kSumPrime;
    // For example, when only the third row's number changes by d, sum is d and weighted is 3·d
    // (mod the prime), so place i = 2 is named. When sum is 0, no single row can be named this
    // way.
    for (int i = 0; i < part.size() && sum != 0; ++i)
        if (sum * quint64(i + 1) % kSumPrime == weighted)
            return QStringLiteral("%1: another user changed, added or deleted that %2 after the file was checked. "
                                  "Nothing was imported; check the file again to see the list as it is now.")
                .arg(rowLabel(part.at(i), target), nounOf(target));
    // The whole part's row range is named instead, from its first row number to its last.
    return QStringLiteral("Rows %1 to %2 of the file: another user changed, added or deleted %3s they name after the "
                          "file was checked. Nothing was imported; check the file again to see the list as it is now.")
        .arg(part.first().row).arg(part.last().row).arg(nounOf(target));
}

} // namespace

QVector<Field> fieldsOf(Target target)
{
    QVector<Field> out;
    // Copies the fields in the field order of definitions(), which undoLastImport() relies on to
    // read the journal.
    for (const FieldDef &d : definitions(target))
        out << d.field;
    return out;
}

QString tableOf(Target target)
{
    switch (target) {
    case Target::Materials:
        return QStringLiteral("Materials");
    case Target::Clients:
        return QStringLiteral("Client");
    case Target::Employees:
        // Employees, and any value the switch does not name, use the "Employee" table.
        break;
    }
    return QStringLiteral("Employee");
}

QString matchColumnOf(Target target)
{
    switch (target) {
    case Target::Materials:
        return QStringLiteral("Code");
    case Target::Clients:
        return QStringLiteral("Client");
    case Target::Employees:
        // The match column is the one the look-up compares. For materials it is also the column
        // whose caption names duplicates.
        break;
    }
    return QStringLiteral("Emp_Name");
}

QString nounOf(Target target)
{
    switch (target) {
    case Target::Materials:
        return QStringLiteral("material");
    case Target::Clients:
        return QStringLiteral("client");
    case Target::Employees:
        break;
    }
    return QStringLiteral("employee");
}

Mapping guessMapping(Target target, const QStringList &headings)
{
    const auto &defs = definitions(target);
    // One slot per heading, all unmapped to start with.
    Mapping mapping(headings.size(), -1);
    // The most telling names first: a column's own name, then the window's caption, then
    // the common words; each field takes the first heading that names it.
    for (int pass = 0; pass < 3; ++pass) {
        for (int f = 0; f < defs.size(); ++f) {
            // A field already given a heading in an earlier pass keeps it. A heading already taken
            // by another field is passed over, so each heading and each field is used at most
            // once.
            if (mapping.contains(f))
                continue;
            QStringList names;
            if (pass == 0)
                names << defs[f].field.column;
            else if (pass == 1)
                names << defs[f].field.caption;
            else
                names = defs[f].names;
            for (int h = 0; h < headings.size() && !mapping.contains(f); ++h) {
                if (mapping.at(h) >= 0)
                    continue;
                // Both sides are compared after normalHeading(). For example, a heading "Part
                // Number" maps Code in the last pass, unless a heading reading "Code" was found in
                // the first pass.
                const QString heading = normalHeading(headings.at(h));
                for (const QString &name : std::as_const(names))
                    if (!heading.isEmpty() && heading == normalHeading(name)) {
                        mapping[h] = f;
                        break;
                    }
            }
        }
    }
    return mapping;
}

QStringList headingsOf(const QString &path, const QString &sheet, QString *error)
{
    const auto reader = openSheet(path, sheet, error);
    if (!reader)
        return {};
    QStringList cells;
    // Returns the first row with any non-space cell, the same row readParts() takes as headings.
    while (reader->next(cells))
        if (std::any_of(cells.cbegin(), cells.cend(), [](const QString &c) { return !c.trimmed().isEmpty(); }))
            return cells;
    // error may be null. The message is the reader's error when it has one, else that the file
    // holds no rows.
    if (error)
        *error = reader->error().isEmpty() ? QStringLiteral("The file holds no rows.") : reader->error();
    return {};
}

bool readMappingFile(const QString &path, const QStringList &headings, Options &options, QString *error)
{
    QFile file(path);
    // error must point to a string here: every failure of this function writes to it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("The mapping file %1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // A mapping that does not fit these headings is guessed first, so the file only has to name
    // what differs from the guess.
    if (options.mapping.size() != headings.size())
        options.mapping = guessMapping(options.target, headings);
    const auto &defs = definitions(options.target);
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        QString line = QString::fromUtf8(file.readLine());
        // Everything from the first # on is a comment, so a heading containing # cannot be named
        // in this file.
        const qsizetype hash = line.indexOf(u'#');
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // The message names the mapping file (without its folder) and the line, counted over all
        // lines including blank and comment lines.
        const auto bad = [&](const QString &why) {
            *error = QStringLiteral("%1, line %2: %3").arg(QFileInfo(path).fileName()).arg(lineNo).arg(why);
            return false;
        };
        if (eq < 0)
            return bad(QStringLiteral("a line reads \"field = heading\""));
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Option names and the values of existing and price are read without regard to case.
        const QString option = name.toLower();
        if (option == QLatin1String("existing")) {
            const QString v = value.toLower();
            if (v == QLatin1String("update"))
                options.existing = Existing::Update;
            else if (v == QLatin1String("skip"))
                options.existing = Existing::Skip;
            else if (v == QLatin1String("add"))
                options.existing = Existing::AddNew;
            else
                return bad(QStringLiteral("existing takes update, skip or add"));
            continue;
        }
        if (option == QLatin1String("price")) {
            const QString v = value.toLower();
            if (v == QLatin1String("file"))
                options.pricing = Pricing::FileSalePrice;
            else if (v == QLatin1String("markup"))
                options.pricing = Pricing::FromMarkUp;
            else
                return bad(QStringLiteral("price takes file or markup"));
            continue;
        }
        if (option == QLatin1String("locale")) {
            const QLocale locale(value);
            // QLocale falls back to C for a name it does not know, so C counts as found only when
            // the line names C itself.
            if (locale == QLocale::c() && value.compare(QLatin1String("C"), Qt::CaseInsensitive) != 0)
                return bad(QStringLiteral("%1 is no locale this system knows").arg(value));
            options.locale = locale;
            continue;
        }
        if (option == QLatin1String("sheet")) {
            options.sheet = value;
            continue;
        }
        int field = -1;
        // The name is normalised and matched against both the column and the caption. When several
        // fields match, the last of them wins.
        for (int f = 0; f < defs.size(); ++f)
            if (normalHeading(defs[f].field.column) == normalHeading(name)
                || normalHeading(defs[f].field.caption) == normalHeading(name))
                field = f;
        if (field < 0)
            return bad(QStringLiteral("%1 is not a field of the %2s").arg(name, nounOf(options.target)));
        // Whatever column had this field before loses it, so a field is mapped to at most one
        // column. An empty value leaves the field unmapped.
        for (int &m : options.mapping)
            if (m == field)
                m = -1;
        if (value.isEmpty())
            continue;
        // The heading must match exactly, case included, and the first column with that heading is
        // used. Later lines override earlier ones.
        const qsizetype column = headings.indexOf(value);
        if (column < 0)
            return bad(QStringLiteral("the file has no column headed \"%1\"").arg(value));
        // The column's previous field, if it had one, is replaced.
        options.mapping[column] = field;
    }
    return true;
}

Checked check(Database &db, const QString &path, const Options &options, const Progress &progress)
{
    Checked out;
    out.path = path;
    out.options = options;
    out.sheets = sheetNames(path);
    QString error;
    const auto reader = openSheet(path, options.sheet, &error);
    if (!reader) {
        out.problem = error;
        return out;
    }
    // The copy kept in the result is the one the Pass reads, so the mapping guessed below reaches
    // evaluate().
    Options &used = out.options;
    Pass pass(db, used);
    try {
        pass.lookAtList();
    } catch (const DbError &e) {
        out.problem = failureText(e);
        return out;
    }
    bool mapped = false;
    // Fingerprints of the match column, for duplicates within the file: two independent
    // ones a row, so that different names never pass for the same. This is what the check
    // keeps of every row; a deque grows by pieces, never copying what it holds.
    struct Seen {
        quint64 a;
        quint32 b;
        // 29 bits hold indexes up to 536,870,911. With the 3 bits of the outcome this fills one
        // quint32, so each entry takes 16 bytes.
        quint32 index : 29;
        quint32 outcome : 3;
    };
    std::deque<Seen> seen;
    QString failure;
    // The mapping is settled on the first part, because readParts() fills the headings only when
    // it reads their row. An invalid mapping stops the read there.
    const auto onPart = [&](QVector<RowWork> &part) {
        if (!mapped) {
            if (used.mapping.size() != out.headings.size())
                used.mapping = guessMapping(used.target, out.headings);
            failure = mappingProblem(used);
            mapped = true;
            if (!failure.isEmpty())
                return false;
        }
        for (RowWork &w : part) {
            pass.evaluate(w);
            // The preview keeps the first kPreviewRows data rows, refused or not.
            if (out.firstRows.size() < Checked::kPreviewRows)
                out.firstRows << w.cells;
        }
        try {
            pass.decide(part);
        } catch (const DbError &e) {
            failure = failureText(e);
            return false;
        }
        // One entry per part, in the order handed. run() compares its parts with these by
        // position.
        out.parts << partOf(part);
        for (const RowWork &w : std::as_const(part)) {
            countOutcome(out.counts, w.outcome, 1);
            // The listed refusals are capped at kMaxListed, while the counts go on counting every
            // row.
            if (w.outcome == Refused && out.refusals.size() < Checked::kMaxListed)
                out.refusals << Refusal{w.row, w.reason, w.cells};
            // Only rows that can be taken join the search for duplicates. A refused row never
            // makes another row a duplicate.
            if (w.outcome != Refused) {
                const QString folded = w.key.toCaseFolded();
                // The two fingerprints of the case-folded key come from different hash functions,
                // with a fixed seed for the second, so two different keys are taken for one only
                // if both agree.
                seen.push_back({fingerprint(kFingerprintStart, folded), quint32(qHash(folded, size_t(0x9E3779B97F4A7C15ull))),
                                quint32(w.index), w.outcome});
            }
        }
        return true;
    };
    bool cancelled = false;
    const QString readFailure = readParts(*reader, &out.headings, onPart, progress, &cancelled);
    out.cancelled = cancelled;
    if (!failure.isEmpty() || !readFailure.isEmpty()) {
        // A failure of the mapping or of the look-up is reported ahead of a read error. A
        // cancelled read returns neither, and goes on to the duplicate search with what was read.
        out.problem = failure.isEmpty() ? readFailure : failure;
        return out;
    }
    // Reached when the file had headings and no data rows. The mapping is still guessed and
    // checked so that it can be shown, and the problem is empty when it is complete.
    if (!mapped && out.problem.isEmpty()) {
        // Headings and no rows: nothing to import, but the mapping can still be shown.
        if (used.mapping.size() != out.headings.size())
            used.mapping = guessMapping(used.target, out.headings);
        out.problem = mappingProblem(used);
    }

    // Every row whose code or name another row of the file has too is left out.
    std::sort(seen.begin(), seen.end(), [](const Seen &x, const Seen &y) {
        // Equal fingerprints sort together, ties by file order, so each group lists its rows in
        // the order of the file.
        return std::tie(x.a, x.b) < std::tie(y.a, y.b) || (x.a == y.a && x.b == y.b && x.index < y.index);
    });
    QVector<QVector<int>> groups;
    QHash<int, int> groupOf;
    for (size_t i = 0; i < seen.size();) {
        size_t j = i + 1;
        while (j < seen.size() && seen[j].a == seen[i].a && seen[j].b == seen[i].b)
            ++j;
        // Every row of a group is left out, including the first. For example, two additions with
        // code "AB-1" at indexes 4 and 9 move 2 from added to refused.
        if (j - i > 1) {
            QVector<int> group;
            for (size_t k = i; k < j; ++k) {
                group << int(seen[k].index);
                groupOf.insert(int(seen[k].index), int(groups.size()));
                out.duplicates << int(seen[k].index);
                countOutcome(out.counts, quint8(seen[k].outcome), -1);
                countOutcome(out.counts, Duplicate, 1);
            }
            groups << group;
        }
        i = j;
    }
    // Releases the entries, since only the groups are needed from here.
    seen = {};
    // Sorted so that run() can walk the duplicates with one forward cursor.
    std::sort(out.duplicates.begin(), out.duplicates.end());
    if (!groups.isEmpty()) {
        // The rows' numbers and cells are read again for the list: duplicates are few.
        QHash<int, QPair<int, QStringList>> rowsOf;
        QString again;
        const auto reread = openSheet(path, used.sheet, &again);
        // When the file cannot be opened again, the rows and cells stay unknown, and these
        // refusals carry row 0 and no cells.
        if (reread) {
            QStringList ignored;
            bool stop = false;
            readParts(*reread, &ignored, [&](QVector<RowWork> &part) {
                for (const RowWork &w : std::as_const(part))
                    if (groupOf.contains(w.index))
                        rowsOf.insert(w.index, {w.row, w.cells});
                return true;
            }, {}, &stop);
        }
        const QString keyCaption = definitions(used.target).at(fieldIndex(used.target, matchColumnOf(used.target))).field.caption;
        // Each duplicate row gets one refusal naming the rows of its group. For example, with rows
        // 5 and 10: row 5 reads "the same Code / Part No is in row 10 of the file too".
        for (auto it = groupOf.cbegin(); it != groupOf.cend(); ++it) {
            QStringList others;
            for (const int index : std::as_const(groups[it.value()]))
                if (index != it.key())
                    others << QString::number(rowsOf.value(index).first);
            out.refusals << Refusal{rowsOf.value(it.key()).first,
                                    QStringLiteral("the same %1 is in row %2 of the file too")
                                        .arg(keyCaption, others.join(QStringLiteral(", "))),
                                    rowsOf.value(it.key()).second};
        }
        // The stable sort puts the duplicate refusals among the others by row. The cap is applied
        // again afterwards, because duplicates are added past it.
        std::stable_sort(out.refusals.begin(), out.refusals.end(),
                         [](const Refusal &x, const Refusal &y) { return x.row < y.row; });
        if (out.refusals.size() > Checked::kMaxListed)
            out.refusals.resize(Checked::kMaxListed);
    }
    return out;
}

Outcome run(Database &db, const Checked &checked, const Progress &progress)
{
    Outcome result;
    // A check that failed, or did not reach the end of the file, is never imported.
    if (!checked.importable()) {
        result.failure = checked.problem.isEmpty() ? QStringLiteral("The file was not checked to its end.") : checked.problem;
        return result;
    }
    const Options &options = checked.options;
    QString error;
    const auto reader = openSheet(checked.path, options.sheet, &error);
    if (!reader) {
        result.failure = error;
        return result;
    }
    Pass pass(db, options);
    const auto &defs = pass.defs();
    const int fieldCount = int(defs.size());
    QStringList columns;
    for (const FieldDef &d : defs)
        columns << quoted(d.field.column);
    const QString fileChanged = QStringLiteral("%1 has changed since it was checked. Nothing was imported; check the "
                                               "file again.")
                                    .arg(QFileInfo(checked.path).fileName());
    // One group of "?" per row, one per field. For materials, with seven fields, it is "(?, ?, ?,
    // ?, ?, ?, ?)".
    const QString placeholders
        = QStringLiteral("(%1)").arg(QStringList(fieldCount, QStringLiteral("?")).join(QStringLiteral(", ")));
    try {
        // Every write below happens inside this transaction. Commit is reached only at the very
        // end, and every earlier return leaves before it.
        Transaction transaction(db);
        // The emptiness of the list is read again inside the transaction, since the list may have
        // changed since the check.
        pass.lookAtList();
        // The import's record is made first, with zero counts, so its id can label every journal
        // part. The time is UTC in ISO form.
        const ResultSet made = db.queryNative(
            QStringLiteral("INSERT INTO %1 (\"Import_Table\", \"Import_File\", \"Import_Time\", \"Rows_Added\", "
                           "\"Rows_Updated\") VALUES (?, ?, ?, 0, 0) RETURNING \"Import_ID\"")
                .arg(quoted(QString::fromLatin1(schema::kImportTable))),
            {pass.table(), QFileInfo(checked.path).fileName(),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        const qint64 importId = made.rows.first().first().toLongLong();
        // partsRead walks checked.parts in step with the file. journalParts numbers, from 1, only
        // the parts that write journal entries.
        int partsRead = 0;
        int journalParts = 0;
        auto duplicate = checked.duplicates.cbegin();
        QString failure;
        QStringList headings;
        const auto onPart = [&](QVector<RowWork> &part) {
            // More parts than the check saw means the file has grown.
            if (partsRead >= checked.parts.size()) {
                failure = fileChanged;
                return false;
            }
            const Checked::Part &was = checked.parts.at(partsRead++);
            for (RowWork &w : part)
                pass.evaluate(w);
            // The same evaluation and look-up as in check(), so the fingerprints compare like with
            // like. partOf() is taken before duplicates are marked below, just as in check().
            const ResultSet found = pass.decide(part);
            const Checked::Part now = partOf(part);
            // Different cells or a different row count in a part means the file has changed. A
            // different list fingerprint means the list has changed.
            if (now.cells != was.cells || now.rows != was.rows) {
                failure = fileChanged;
                return false;
            }
            if (now.list != was.list) {
                failure = listChanged(part, was, now, options.target);
                return false;
            }
            // The journal of the part: each row's key, its earlier values when it was updated,
            // and a fingerprint of what it holds now, which an undo must find again.
            QByteArray entries;
            const auto journal = [&](qint64 key, const QVector<QVariant> &values, const QByteArray &before) {
                // The JSON is written by hand. k and h are kept as strings, so their 64-bit values
                // come back exact, and undoLastImport() reads both with toString().
                entries.append(entries.isEmpty() ? "[{\"k\":\"" : ",{\"k\":\"").append(QByteArray::number(key)).append('"');
                if (!before.isEmpty())
                    entries.append(",\"b\":").append(before);
                // h is the fingerprint of the row's values after the write. undoLastImport() works
                // out the same fingerprint from the row it reads back, and refuses when the two
                // differ.
                entries.append(",\"h\":\"").append(QByteArray::number(rowFingerprint(values, fieldCount))).append("\"}");
            };
            QVector<const RowWork *> added;
            for (RowWork &w : part) {
                // Both lists are ascending by index, so the cursor only ever moves forward.
                while (duplicate != checked.duplicates.cend() && *duplicate < w.index)
                    ++duplicate;
                // A duplicate is left out here and counted as refused, whatever decide() said.
                if (duplicate != checked.duplicates.cend() && *duplicate == w.index)
                    w.outcome = Duplicate;
                countOutcome(result.counts, w.outcome, 1);
                if (w.outcome == Add) {
                    added << &w;
                } else if (w.outcome == Update) {
                    // The list's row as the look-up read it, with the key last. after takes the
                    // written fields over it, for the journal's fingerprint.
                    const QVector<QVariant> &before = found.rows.at(w.matches.first());
                    QVector<QVariant> after = before;
                    QStringList sets;
                    QVariantList params;
                    // Only the valid fields are set. A blank mark-up, for example, leaves "Pcent"
                    // out of the UPDATE.
                    for (int f = 0; f < fieldCount; ++f)
                        if (w.written.at(f).isValid()) {
                            sets << quoted(defs[f].field.column) + QStringLiteral(" = ?");
                            params << w.written.at(f);
                            after[f] = w.written.at(f);
                        }
                    const QVariant key = before.last();
                    params << key;
                    // The affected row count must be exactly 1. Anything else means the row is
                    // gone, and the whole import stops.
                    if (db.executeNative(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                             .arg(quoted(pass.table()), sets.join(QStringLiteral(", ")),
                                                  quoted(pass.key())),
                                         params) != 1) {
                        failure = QStringLiteral("%1: another user deleted that %2 while the file was imported. "
                                                 "Nothing was imported.")
                                      .arg(rowLabel(w, options.target), nounOf(options.target));
                        return false;
                    }
                    // Every field's earlier value is kept, not only the changed ones, so an undo
                    // restores the whole row.
                    QJsonArray earlier;
                    for (int f = 0; f < fieldCount; ++f)
                        earlier << encode(before.at(f));
                    journal(key.toLongLong(), after, QJsonDocument(earlier).toJson(QJsonDocument::Compact));
                }
            }
            if (!added.isEmpty()) {
                // All of a part's additions go into one statement. At 256 rows and seven fields
                // that is 1792 parameters.
                QStringList rows(added.size(), placeholders);
                QVariantList params;
                params.reserve(added.size() * fieldCount);
                for (const RowWork *w : std::as_const(added))
                    for (const QVariant &v : w->written)
                        params << v;
                // Each new row comes back with its key and its code or name.
                const ResultSet keys = db.queryNative(
                    QStringLiteral("INSERT INTO %1 (%2) VALUES %3 RETURNING %4, %5")
                        .arg(quoted(pass.table()), columns.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")),
                             quoted(pass.key()), quoted(matchColumnOf(options.target))),
                    params);
                // In the order they were written, as the engines give them; by the code or
                // name otherwise, which no other row added with it has (duplicates within the
                // file are left out).
                QHash<QString, const RowWork *> byKey;
                for (qsizetype i = 0; i < keys.rows.size(); ++i) {
                    const auto &row = keys.rows.at(i);
                    const QString key = row.at(1).toString();
                    // A returned row is first matched to the addition at the same place, and the
                    // look-up by key is built only when a place does not match.
                    const RowWork *w = i < added.size() && added.at(i)->key == key ? added.at(i) : nullptr;
                    if (!w) {
                        if (byKey.isEmpty())
                            for (const RowWork *a : std::as_const(added))
                                byKey.insert(a->key, a);
                        w = byKey.value(key);
                    }
                    // A key that is none of this part's additions stops the import.
                    if (!w) {
                        failure = QStringLiteral("The database gave back a %1 the import did not write. Nothing was "
                                                 "imported.")
                                      .arg(nounOf(options.target));
                        return false;
                    }
                    // An addition is journaled without "b", which tells undoLastImport() to delete
                    // the row.
                    journal(row.first().toLongLong(), w->written, {});
                }
            }
            // A part whose rows were all unchanged, skipped or refused writes no journal row.
            if (entries.isEmpty())
                return true;
            db.executeNative(QStringLiteral("INSERT INTO %1 (\"Import_ID\", \"Part_No\", \"Part_Rows\") VALUES (?, ?, ?)")
                                 .arg(quoted(QString::fromLatin1(schema::kImportPartTable))),
                             {importId, ++journalParts, QString::fromUtf8(entries + ']')});
            return true;
        };
        bool cancelled = false;
        const QString readFailure = readParts(*reader, &headings, onPart, progress, &cancelled);
        // A cancel returns before commit, with the counts made so far and written left false.
        if (cancelled) {
            result.cancelled = true;
            return result;
        }
        // Fewer parts than the check saw means rows were taken out of the file.
        if (failure.isEmpty() && readFailure.isEmpty() && partsRead != checked.parts.size())
            failure = fileChanged;
        if (!failure.isEmpty() || !readFailure.isEmpty()) {
            result.failure = failure.isEmpty() ? readFailure : failure;
            // After a failure no counts are reported, because commit was never reached.
            result.counts = {};
            return result;
        }
        // Returns before commit, so the import record made above is not committed.
        if (result.counts.added + result.counts.updated == 0) {
            // Nothing changed: the last import that did stays the one to undo.
            result.written = true;
            return result;
        }
        const QString imports = quoted(QString::fromLatin1(schema::kImportTable));
        // The record now carries the final counts that lastImport() shows.
        db.executeNative(QStringLiteral("UPDATE %1 SET \"Rows_Added\" = ?, \"Rows_Updated\" = ? WHERE \"Import_ID\" = ?")
                             .arg(imports),
                         {result.counts.added, result.counts.updated, importId});
        // Only the last import of a list can be undone; the journal of the ones before goes.
        db.executeNative(QStringLiteral("DELETE FROM %1 WHERE \"Import_ID\" IN (SELECT \"Import_ID\" FROM %2 "
                                        "WHERE \"Import_Table\" = ? AND \"Import_ID\" <> ?)")
                             .arg(quoted(QString::fromLatin1(schema::kImportPartTable)), imports),
                         {pass.table(), importId});
        // Then the earlier import records of this list go too, leaving this import as the only one
        // lastImport() can find.
        db.executeNative(QStringLiteral("DELETE FROM %1 WHERE \"Import_Table\" = ? AND \"Import_ID\" <> ?").arg(imports),
                         {pass.table(), importId});
        transaction.commit();
        result.written = true;
    } catch (const DbError &e) {
        result.failure = failureText(e);
        result.counts = {};
    }
    return result;
}

std::optional<LastImport> lastImport(Database &db, Target target)
{
    // The import with the highest id is the list's latest.
    const ResultSet r = db.queryNative(
        QStringLiteral("SELECT \"Import_File\", \"Import_Time\", \"Rows_Added\", \"Rows_Updated\", \"Import_Undone\" "
                       "FROM %1 WHERE \"Import_Table\" = ? ORDER BY \"Import_ID\" DESC LIMIT 1")
            .arg(quoted(QString::fromLatin1(schema::kImportTable))),
        {tableOf(target)});
    // None when the list was never imported, or when its latest import was undone
    // (undoLastImport() marks it -1).
    if (r.rows.isEmpty() || r.rows.first().at(4).toLongLong() != 0)
        return std::nullopt;
    const auto &row = r.rows.first();
    return LastImport{row.at(0).toString(), QDateTime::fromString(row.at(1).toString(), Qt::ISODate),
                      int(row.at(2).toLongLong()), int(row.at(3).toLongLong())};
}

QString undoLastImport(Database &db, Target target, Counts *undone, const Progress &progress)
{
    const QString table = tableOf(target);
    const QString key = schema::keyOf(table);
    const QVector<Field> fields = fieldsOf(target);
    QStringList columns;
    for (const Field &f : fields)
        columns << quoted(f.column);
    const int match = fieldIndex(target, matchColumnOf(target));
    Counts counts;
    try {
        Transaction transaction(db);
        const QString imports = quoted(QString::fromLatin1(schema::kImportTable));
        // Only the latest import of the list can be undone, and only once.
        const ResultSet last = db.queryNative(QStringLiteral("SELECT \"Import_ID\", \"Import_Undone\" FROM %1 WHERE "
                                                             "\"Import_Table\" = ? ORDER BY \"Import_ID\" DESC LIMIT 1")
                                                  .arg(imports),
                                              {table});
        if (last.rows.isEmpty() || last.rows.first().at(1).toLongLong() != 0)
            return QStringLiteral("There is no import of the %1s to undo.").arg(nounOf(target));
        const qint64 importId = last.rows.first().first().toLongLong();
        // Only the part numbers are read here, in order. Each part's text is fetched inside the
        // loop.
        const ResultSet parts = db.queryNative(QStringLiteral("SELECT \"Part_No\" FROM %1 WHERE \"Import_ID\" = ? "
                                                              "ORDER BY \"Part_No\"")
                                                   .arg(quoted(QString::fromLatin1(schema::kImportPartTable))),
                                               {importId});
        // The fields in field order, then the key, the same layout as the look-up in run(), so
        // rowFingerprint() over the fields gives what the journal's h holds.
        QStringList read = columns;
        read << quoted(key);
        qint64 partsDone = 0;
        for (const auto &partRow : parts.rows) {
            // Progress is asked before each part. A cancel returns before commit.
            if (progress && !progress(partsDone++, parts.rows.size()))
                return QStringLiteral("The undo was cancelled; nothing was changed.");
            // One part at a time: a long import's journal never sits in memory whole.
            const ResultSet text = db.queryNative(QStringLiteral("SELECT \"Part_Rows\" FROM %1 WHERE \"Import_ID\" = ? "
                                                                 "AND \"Part_No\" = ?")
                                                      .arg(quoted(QString::fromLatin1(schema::kImportPartTable))),
                                                  {importId, partRow.first()});
            // Each entry holds k, the row key as text, and h, its fingerprint, and "b" when the
            // row was updated.
            const QJsonArray entries = QJsonDocument::fromJson(text.rows.first().first().toString().toUtf8()).array();
            QVariantList keys;
            for (const auto &entry : entries)
                keys << entry.toObject().value(QStringLiteral("k")).toString().toLongLong();
            const ResultSet now = db.queryNative(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                    .arg(read.join(QStringLiteral(", ")), quoted(table), quoted(key),
                         QStringList(keys.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                keys);
            // Maps each key to its row in this read, so every entry is found without another
            // query.
            QHash<qint64, int> rowOf;
            for (int r = 0; r < now.rows.size(); ++r)
                rowOf.insert(now.rows.at(r).last().toLongLong(), r);
            QVariantList deleted;
            for (const auto &entry : entries) {
                const QJsonObject o = entry.toObject();
                const qint64 k = o.value(QStringLiteral("k")).toString().toLongLong();
                const auto at = rowOf.constFind(k);
                // A single missing row refuses the whole undo, for added and updated rows alike.
                if (at == rowOf.constEnd())
                    return QStringLiteral("The import cannot be undone: a %1 it added or updated has been deleted since. "
                                          "Nothing was changed.")
                        .arg(nounOf(target));
                // Any change to a field since the import refuses the whole undo. The message names
                // the row by its match field.
                if (QString::number(rowFingerprint(now.rows.at(*at), int(fields.size()))) != o.value(QStringLiteral("h")).toString())
                    return QStringLiteral("The import cannot be undone: the %1 \"%2\" has been changed since. Nothing "
                                          "was changed.")
                        .arg(nounOf(target), now.rows.at(*at).at(match).toString());
                if (!o.contains(QStringLiteral("b"))) {
                    deleted << k;
                    continue;
                }
                const QJsonArray before = o.value(QStringLiteral("b")).toArray();
                QStringList sets;
                QVariantList params;
                // Every field is written back, decoded by its kind. For example, a Currency entry
                // "1050" becomes Money::fromUnits(1050).
                for (int f = 0; f < fields.size(); ++f) {
                    sets << quoted(fields[f].column) + QStringLiteral(" = ?");
                    params << decode(before.at(f), fields[f].kind);
                }
                params << k;
                db.executeNative(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                     .arg(quoted(table), sets.join(QStringLiteral(", ")), quoted(key)),
                                 params);
                ++counts.updated;
            }
            if (!deleted.isEmpty())
                counts.added += db.executeNative(
                    QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                        .arg(quoted(table), quoted(key),
                             QStringList(deleted.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                    deleted);
        }
        // Marks the import as undone, so lastImport() no longer offers it, then removes its
        // journal.
        db.executeNative(QStringLiteral("UPDATE %1 SET \"Import_Undone\" = -1 WHERE \"Import_ID\" = ?").arg(imports),
                         {importId});
        db.executeNative(QStringLiteral("DELETE FROM %1 WHERE \"Import_ID\" = ?")
                             .arg(quoted(QString::fromLatin1(schema::kImportPartTable))),
                         {importId});
        transaction.commit();
    } catch (const DbError &e) {
        return failureText(e);
    }
    // undone may be null. It is written only after a successful commit.
    if (undone)
        *undone = counts;
    return {};
}

QByteArray refusalsCsv(const Checked &checked)
{
    // As the CSV export writes a cell: quoted when it must be, and a text a spreadsheet could
    // take for a formula behind one leading quote (which the import takes away again).
    const auto field = [](QString text) {
        static const QString kFormulaStarts = QStringLiteral("=+-@\t\r'");
        // A cell starting with one of these characters gets a leading quote. For example,
        // "=SUM(A1)" becomes "'=SUM(A1)".
        if (!text.isEmpty() && kFormulaStarts.contains(text.front()))
            text.prepend(u'\'');
        QByteArray utf8 = text.toUtf8();
        // Quoted only when the cell holds a comma, a quote or a line break, with inner quotes
        // doubled. For example, a,"b" becomes "a,""b""".
        if (utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r'))
            utf8 = '"' + utf8.replace("\"", "\"\"") + '"';
        return utf8;
    };
    QByteArray out("\xEF\xBB\xBF");
    // Row and Reason come first, then the file's own headings, so each refusal's cells line up
    // under the headings of their columns.
    QStringList head{QStringLiteral("Row"), QStringLiteral("Reason")};
    head << checked.headings;
    QList<QByteArray> line;
    for (const QString &h : std::as_const(head))
        line << field(h);
    // Lines end with CR LF.
    out += line.join(',') + "\r\n";
    for (const Refusal &r : checked.refusals) {
        line.clear();
        // The row number is written as a bare number. The reason and each cell go through the same
        // quoting as the headings.
        line << QByteArray::number(r.row) << field(r.reason);
        for (const QString &c : r.cells)
            line << field(c);
        out += line.join(',') + "\r\n";
    }
    return out;
}

} // namespace ll::import
