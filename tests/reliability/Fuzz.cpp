/*
 * Feeds one reader random, hostile inputs from a seeded generator until the time runs out,
 * counting inputs and failures and keeping the first five problem texts. Each reader function
 * builds an input, passes it in, and checks either that the result reads back the same or that a
 * refusal looks right. The readers are query translation plus preparation in an in-memory engine,
 * date and money parsing, opening a damaged database file, and opening a damaged help file and
 * showing all its pages. A Watchdog thread aborts the process, naming the reader and the seed,
 * when the input count stops rising. Any exception other than DbError, or a crash, ends the run.
 */
#include "Fuzz.h"

#include "Workload.h"

#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Money.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "app/HelpViewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ll::rel {

namespace {

// Long enough for one open of a damaged file under the sanitizers, key derivation included.
constexpr int kHangSeconds = 60;

// Aborts the process, naming the input, when a reader stops making progress.
class Watchdog final {
public:
    // m_thread is the last member, so every other member is built before watch() starts running on
    // it.
    Watchdog(Reader reader, quint32 seed) : m_reader(reader), m_seed(seed), m_thread([this] { watch(); }) {}
    // Stop is set under the lock and then signalled, so the wait ends at once instead of running
    // out its 60 s.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void tick() { ++m_inputs; }

private:
    void watch()
    {
        // Starting at -1 means the first timeout never matches. An input stuck from the start is
        // seen as count 0 at 60 s and aborts at 120 s, so detection takes between one and two
        // periods.
        long seen = -1;
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // With the predicate, wait_for returns true only when stop was set.
            if (m_wake.wait_for(lock, std::chrono::seconds(kHangSeconds), [this] { return m_stop; }))
                break;
            const long now = m_inputs.load();
            if (now == seen) {
                // The count is the number of finished inputs, which is also the zero-based index
                // of the stuck one.
                std::fprintf(stderr, "HANG: the %s reader spent over %d s on input %ld (seed %u)\n",
                             qPrintable(readerName(m_reader)), kHangSeconds, now, m_seed);
                std::abort();
            }
            seen = now;
        }
    }

    Reader m_reader;
    quint32 m_seed;
    std::atomic<long> m_inputs{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// Texts built from pieces a reader treats specially, with stray characters between them.
QString hostileText(QRandomGenerator &rng, const QStringList &pieces)
{
    static const QString strays = QStringLiteral(" \t\n\r\"'`[]#*?()-/.,;:$%+eE0123456789\\\u00a0\u2212\uff11\u0663\u00e9\U0001F600");
    QString text;
    // Zero to eleven parts, so an empty text is possible. Each part is a stray character one time
    // in four, a random UTF-16 unit one time in four, and a piece otherwise.
    const int parts = int(rng.bounded(12));
    for (int i = 0; i < parts; ++i) {
        switch (rng.bounded(4)) {
        case 0:
            text += strays.at(int(rng.bounded(quint32(strays.size()))));
            break;
        case 1:
            text += QChar(char16_t(rng.bounded(1, 0x10000))); // lone surrogates included
            break;
        default:
            text += pieces.at(int(rng.bounded(quint32(pieces.size()))));
        }
    }
    // One text in fifty is repeated 200 to 1999 times to test long inputs.
    if (rng.bounded(50) == 0)
        text = text.repeated(int(rng.bounded(200, 2000)));
    return text;
}

QLocale someLocale(QRandomGenerator &rng)
{
    static const QList<QLocale> locales = {QLocale(QLocale::English, QLocale::UnitedStates),
                                          QLocale(QLocale::English, QLocale::UnitedKingdom),
                                          QLocale(QLocale::German, QLocale::Germany),
                                          QLocale(QLocale::French, QLocale::Switzerland),
                                          QLocale(QLocale::Arabic, QLocale::Egypt),
                                          QLocale(QLocale::Japanese, QLocale::Japan),
                                          QLocale::c()};
    return locales.at(int(rng.bounded(quint32(locales.size()))));
}

// Every failure is counted, but only the first five messages are kept.
struct Run {
    FuzzResult &result;
    void fail(const QString &problem)
    {
        ++result.failures;
        if (result.problems.size() < 5)
            result.problems << problem;
    }
};

// A DbError from translation is an accepted refusal. The prepare result is ignored; only a crash
// or sanitizer report matters there. Then the input, with its quotes doubled, is placed inside a
// quoted literal, and the translation must still contain it unchanged.
void dialectInput(QRandomGenerator &rng, Run &run, sqlite3 *memory)
{
    static const QStringList pieces = {
        "SELECT ", "* ", "FROM ", "WHERE ", "Job ", "[Job Task] ", "`Job_Log` ", "\"text\" ", "'it''s' ",
        "#1-2-2024# ", "#13-45-2024# ", "#2-29-2023#", "# ", "True ", "False ", "Delete * FROM ", "DISTINCTROW ",
        "AND ", "OR ", "NOT ", "(", ")", ", ", "= ", "<> ", "? ", "--", "/*", "*/", "; ", "Like ", "'*a?' ",
        "ORDER BY ", "GROUP BY ", "SUM (Sub_Total) AS SubT ", "AS ", "Is Null ", "IN (", "\"", "'", "[", "]",
        "`", "12.5 ", "-3 ", "Job.Job_ID ", "INSERT INTO Job (Job_Code) VALUES (?)", "UPDATE Job SET ",
    };
    static const SqliteDialect dialect;
    const QString input = hostileText(rng, pieces);
    try {
        const TranslatedSql out = dialect.translate(input);
        // The engine gets the translation as it would; an error is an answer, not a fault.
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = out.sql.toUtf8();
        sqlite3_prepare_v2(memory, sql.constData(), int(sql.size()), &stmt, nullptr);
        sqlite3_finalize(stmt);
        // A quoted string goes through untouched.
        const QString quoted = QStringLiteral("SELECT * FROM Job WHERE Job_Desc = 'x%1x'").arg(QString(input).replace(QLatin1Char('\''), QStringLiteral("''")));
        const TranslatedSql kept = dialect.translate(quoted);
        if (!kept.sql.contains(QString(input).replace(QLatin1Char('\''), QStringLiteral("''"))))
            run.fail(QStringLiteral("the inside of a quoted string was rewritten: %1").arg(input.left(80)));
    } catch (const DbError &) {
    }
}

// Three checks: any valid parsed date's ISO text reads back in the same locale. For locales that
// write Latin numbers, the short shown form of a year 1 to 9999 date reads back. A query date in
// years 1000 to 9999, written as month-day-year (for example 2-29-2024), reads back too.
void dateInput(QRandomGenerator &rng, Run &run)
{
    static const QStringList pieces = {"1", "2", "12", "13", "29", "31", "32", "0", "00", "2024", "1900", "99", "9999",
                                       "10000", "-", "/", ".", " ", "#", "T", "+", "2147483648", "-1", "Feb",
                                       "2024-02-29", "2023-02-29", "1/2/2024", "31.12.1999"};
    const QLocale locale = someLocale(rng);
    const QString input = hostileText(rng, pieces);
    const QDate d = parseDate(input, locale);
    if (d.isValid()) {
        if (parseDate(d.toString(Qt::ISODate), locale) != d)
            run.fail(QStringLiteral("%1 read as %2, whose ISO text does not read back").arg(input.left(60), d.toString(Qt::ISODate)));
        // The reader takes three numbers in Latin digits; the C locale's short form names the
        // month ("29 Feb 2024") and Egyptian Arabic's writes Arabic-Indic digits, so their
        // shown dates do not read back yet (told on the issue).
        const bool latinNumbers = locale != QLocale::c() && locale.language() != QLocale::Arabic;
        if (latinNumbers && d.year() >= 1 && d.year() <= 9999
            && parseDate(shortDateText(d, locale), locale) != d)
            run.fail(QStringLiteral("%1 shown as %2 in %3 does not read back").arg(d.toString(Qt::ISODate), shortDateText(d, locale), locale.name()));
    }
    const QDate q = parseQueryDate(input);
    if (q.isValid() && q.year() >= 1000 && q.year() <= 9999
        && parseQueryDate(QStringLiteral("%1-%2-%3").arg(q.month()).arg(q.day()).arg(q.year())) != q)
        run.fail(QStringLiteral("the query date %1 does not read back").arg(input.left(60)));
}

// Whatever parses in a random locale must give the same Money when its plain text is parsed in US
// English.
void moneyInput(QRandomGenerator &rng, Run &run)
{
    static const QStringList pieces = {"$", "-", "(", ")", ",", ".", "1", "0", "5", "99", "1,234", "922337203685477",
                                       "922337203685478", ".5807", ".5808", "0000", "1e5", "nan", "inf", "\u20ac", " ",
                                       "\u0661", "12.3456", "12.34565", "'", "CHF"};
    const QLocale locale = someLocale(rng);
    const QString input = hostileText(rng, pieces);
    const std::optional<Money> m = Money::parse(input, locale);
    if (m) {
        const std::optional<Money> back = Money::parse(m->toPlainText(), QLocale(QLocale::English, QLocale::UnitedStates));
        if (!back || *back != *m)
            run.fail(QStringLiteral("%1 read as %2 units, whose plain text %3 does not read back")
                         .arg(input.left(60)).arg(m->units()).arg(m->toPlainText()));
    }
}

// Writes one damaged copy of the valid database and opens it. Variants: noise up to 16 KiB, a cut
// anywhere, a cut at a 4096-byte page, one to eight changed bytes, a wrong password, or one page
// copied over another when there are at least three pages. Noise or a wrong key must not open, and
// a wrong key must be refused as WrongPassword. An opened file is queried, and a DbError there is
// accepted.
void openInput(QRandomGenerator &rng, Run &run, const QByteArray &valid, const QString &path)
{
    QByteArray bytes = valid;
    QString password = settings::databasePassword();
    const int variant = int(rng.bounded(6));
    switch (variant) {
    case 0: // noise
        bytes.resize(int(rng.bounded(4 * 4096)));
        for (char &c : bytes)
            c = char(rng.bounded(256));
        break;
    case 1: // cut anywhere
        bytes.truncate(int(rng.bounded(quint32(valid.size()))));
        break;
    case 2: // cut at a page
        bytes.truncate(4096 * int(rng.bounded(quint32(valid.size() / 4096))));
        break;
    case 3: // a few bytes changed anywhere
        for (int i = int(rng.bounded(1, 9)); i > 0; --i)
            bytes[int(rng.bounded(quint32(bytes.size())))] = char(rng.bounded(256));
        break;
    case 4: // another key
        password = hostileText(rng, {"pass", "word", "x"}) + QString::number(rng.generate());
        break;
    case 5: // one page replaced by another's
        if (valid.size() >= 3 * 4096) {
            const int from = 4096 * int(rng.bounded(quint32(valid.size() / 4096)));
            const int to = 4096 * int(rng.bounded(quint32(valid.size() / 4096)));
            bytes.replace(to, 4096, valid.mid(from, 4096));
        }
        break;
    }
    // A journal left by the previous input would otherwise be applied to this one.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    OpenError error = OpenError::None;
    QString message;
    auto db = Database::open(path, password, &error, &message);
    if (db) {
        if (variant == 0 || variant == 4)
            run.fail(QStringLiteral("a file of noise or a wrong key opened (variant %1)").arg(variant));
        try {
            db->queryNative(QStringLiteral("PRAGMA integrity_check"));
            db->query(QStringLiteral("SELECT * FROM Job"));
            db->query(QStringLiteral("SELECT * FROM Materials"));
        } catch (const DbError &) {
        }
    } else if (variant == 4 && error != OpenError::WrongPassword) {
        run.fail(QStringLiteral("a wrong key was reported as %1: %2").arg(int(error)).arg(message));
    }
}

// The help file with its sizes and offsets patched at random: the fields of its headers and
// directory (little-endian words and the directory's variable-length numbers), cuts and noise.
void helpInput(QRandomGenerator &rng, Run &run, const QByteArray &valid, const QString &path)
{
    // anyAt picks a random index below the smaller of span and the file's size.
    QByteArray bytes = valid;
    const auto anyAt = [&](qsizetype span) { return qsizetype(rng.bounded(quint32(qMin(span, bytes.size())))); };
    const int variant = int(rng.bounded(4));
    switch (variant) {
    case 0: { // header words: a size or an offset of the file's own tables
        for (int i = int(rng.bounded(1, 4)); i > 0; --i) {
            // Patches one to three fields within the first 0x2000 bytes, 4 or 8 bytes wide and
            // little-endian. Half of them get an extreme value from kSizes, the rest random 64
            // bits; writes past the end are dropped.
            const qsizetype at = anyAt(0x2000);
            const int width = rng.bounded(2) ? 4 : 8;
            static const quint64 kSizes[] = {~quint64(0), quint64(1) << 40, 0x7fffffff, 0x80000000, 0};
            const quint64 value = rng.bounded(2) ? kSizes[rng.bounded(5)] : rng.generate64();
            for (int b = 0; b < width && at + b < bytes.size(); ++b)
                bytes[at + b] = char(value >> (8 * b));
        }
        break;
    }
    case 1: { // a directory entry's section, offset or length, as large as its bytes allow
        // Takes the first "PMGL" at or after a random offset, falling back to the first in the
        // file. Without one, this variant changes nothing.
        qsizetype chunk = bytes.indexOf("PMGL", anyAt(bytes.size()));
        if (chunk < 0)
            chunk = bytes.indexOf("PMGL");
        for (int i = int(rng.bounded(1, 6)); i > 0 && chunk >= 0; --i) {
            // Each of one to five spots lies 20 to 4095 bytes into the chunk. The byte at the spot
            // gets a value below 0x80 and the next up to seven bytes get the high bit set, all
            // clipped to the file's end.
            const qsizetype at = chunk + 20 + qsizetype(rng.bounded(4096 - 20));
            for (int b = int(rng.bounded(1, 9)); b > 0 && at + b < bytes.size(); --b)
                bytes[at + b - 1] = char(b == 1 ? rng.bounded(0x80) : 0x80 | rng.bounded(0x80));
        }
        break;
    }
    case 2: // cut anywhere
        bytes.truncate(anyAt(bytes.size()));
        break;
    case 3: // a few bytes changed anywhere
        for (int i = int(rng.bounded(1, 9)); i > 0; --i)
            bytes[anyAt(bytes.size())] = char(rng.bounded(256));
        break;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    HelpViewer viewer;
    // A refused file must say so with the "could not be read" text, and an opened one must show a
    // topic.
    if (!viewer.openFile(path)) {
        if (!viewer.lblMessage->text().contains(QStringLiteral("could not be read")))
            run.fail(QStringLiteral("a damaged help file was refused without the message (variant %1)").arg(variant));
        return;
    }
    if (viewer.currentTopic().isEmpty())
        run.fail(QStringLiteral("a help file opened without showing a page (variant %1)").arg(variant));
    // Every page the contents names, read as a click on it reads it.
    for (const QString &topic : viewer.contentsTopics())
        viewer.showTopic(topic);
}

} // namespace

// Returns an empty string for a value outside the enum.
QString readerName(Reader reader)
{
    switch (reader) {
    case Reader::Dialect:
        return QStringLiteral("query dialect");
    case Reader::Dates:
        return QStringLiteral("date reader");
    case Reader::Money:
        return QStringLiteral("money reader");
    case Reader::OpenPath:
        return QStringLiteral("open path");
    case Reader::HelpFile:
        return QStringLiteral("help file");
    }
    return {};
}

// One in-memory engine is shared by all dialect inputs.
FuzzResult fuzz(Reader reader, double seconds, quint32 seed, const QString &folder)
{
    FuzzResult result;
    Run run{result};
    QRandomGenerator rng(seed);
    sqlite3 *memory = nullptr;
    sqlite3_open(":memory:", &memory);
    QByteArray valid;
    const QString path = QDir(folder).filePath(QStringLiteral("fuzz-case.mdb"));
    // Forty jobs with twenty-fold descriptions make the file span several pages, which the
    // page-cut and page-swap variants need. The block closes the database before its bytes are
    // read.
    if (reader == Reader::OpenPath) {
        const QString source = QDir(folder).filePath(QStringLiteral("fuzz-valid.mdb"));
        QFile::remove(source);
        QString why;
        if (!createWorkloadFile(source, &why))
            qFatal("cannot create %s: %s", qPrintable(source), qPrintable(why));
        {
            auto db = Database::open(source, settings::databasePassword());
            for (int i = 0; i < 40; ++i)
                db->execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client) VALUES (?, ?, ?)"),
                            {QString::number(i), QStringLiteral("Project %1").arg(i).repeated(20), QStringLiteral("Acme")});
        }
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        valid = file.readAll();
    }
    const QString helpPath = QDir(folder).filePath(QStringLiteral("fuzz-case.chm"));
    if (reader == Reader::HelpFile) {
        // The help file must sit beside the program; without it the run stops.
        QFile help(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(HelpViewer::kHelpFileName)));
        if (!help.open(QIODevice::ReadOnly))
            qFatal("no help file beside the program: %s", qPrintable(help.fileName()));
        valid = help.readAll();
    }
    Watchdog watchdog(reader, seed);
    QElapsedTimer timer;
    timer.start();
    // Time is checked before each input, so a run can overrun by one input. tick follows every
    // input, including ones that fail.
    while (timer.elapsed() < qint64(seconds * 1000)) {
        switch (reader) {
        case Reader::Dialect:
            dialectInput(rng, run, memory);
            break;
        case Reader::Dates:
            dateInput(rng, run);
            break;
        case Reader::Money:
            moneyInput(rng, run);
            break;
        case Reader::OpenPath:
            openInput(rng, run, valid, path);
            break;
        case Reader::HelpFile:
            helpInput(rng, run, valid, helpPath);
            break;
        }
        ++result.inputs;
        watchdog.tick();
    }
    sqlite3_close(memory);
    return result;
}

} // namespace ll::rel
