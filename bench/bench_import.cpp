// Importing a price list of 50,000 materials from a CSV file into an empty list, checking the
// file and then writing it (the two steps of Import from File), against inserting the same
// rows, already in memory, with one prepared statement in one transaction on the same kind of
// connection. Then the memory an import takes above the program's own, for a file of 50,000
// rows and one four times as long: what grows with the file is the check's set of codes (two
// fingerprints a row, for duplicates within the file), never the file's rows.
#include "data/Database.h"
#include "data/Import.h"
#include "data/Settings.h"

#include "Measure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 50000;
constexpr double kTarget = 2.0;
// What the check keeps of each row of the file while it reads it: its code's fingerprints.
constexpr double kBytesPerRowTarget = 64.0;

struct Row {
    QString code, material, supplier, location;
    qint64 purchase, sale;
};

std::vector<Row> priceList(int rows)
{
    std::vector<Row> out;
    out.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        out.push_back({QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Hex bolt M%1 x %2 zinc plated").arg(i % 24 + 3).arg(i % 200 + 10),
                       QStringLiteral("Supplier %1").arg(i % 40), QStringLiteral("Aisle %1, bin %2").arg(i % 30).arg(i % 97),
                       qint64(1234 + (i % 5000) * 37), qint64(2000 + (i % 5000) * 61)});
    return out;
}

QString amount(qint64 units)
{
    return QStringLiteral("%1.%2").arg(units / 10000).arg(units % 10000, 4, 10, QLatin1Char('0'));
}

void writeCsv(const QString &path, const std::vector<Row> &rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("\xEF\xBB\xBF" "Code / Part No,Material Description,Purchase Price,Sell Price,Location,Supplier\r\n");
    for (const Row &r : rows)
        f.write(QStringLiteral("%1,%2,%3,%4,\"%5\",%6\r\n")
                    .arg(r.code, r.material, amount(r.purchase), amount(r.sale), r.location, r.supplier)
                    .toUtf8());
}

std::shared_ptr<ll::Database> freshDatabase(const QTemporaryDir &dir, int round, const char *what)
{
    QString message;
    auto db = ll::Database::create(dir.filePath(QStringLiteral("%1-%2.mdb").arg(QLatin1String(what)).arg(round)),
                                   ll::settings::databasePassword(), &message);
    if (!db)
        qFatal("cannot create a database: %s", qPrintable(message));
    return db;
}

double plainLoop(ll::Database &db, const std::vector<Row> &rows)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *h = db.handle();
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, Supplier, "
                       "Location) VALUES (?, ?, ?, 0, ?, ?, ?)",
                       -1, &stmt, nullptr);
    for (const Row &r : rows) {
        sqlite3_bind_text16(stmt, 1, r.code.utf16(), int(r.code.size() * 2), SQLITE_STATIC);
        sqlite3_bind_text16(stmt, 2, r.material.utf16(), int(r.material.size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 3, r.purchase);
        sqlite3_bind_int64(stmt, 4, r.sale);
        sqlite3_bind_text16(stmt, 5, r.supplier.utf16(), int(r.supplier.size() * 2), SQLITE_STATIC);
        sqlite3_bind_text16(stmt, 6, r.location.utf16(), int(r.location.size() * 2), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(h));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("commit: %s", sqlite3_errmsg(h));
    return double(t.nsecsElapsed()) / 1e6;
}

ll::import::Checked checkFile(ll::Database &db, const QString &path)
{
    ll::import::Options options;
    options.locale = QLocale::c();
    return ll::import::check(db, path, options);
}

void importFile(ll::Database &db, const QString &path, int rows, double *checkMs, double *runMs)
{
    QElapsedTimer t;
    t.start();
    const ll::import::Checked checked = checkFile(db, path);
    *checkMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const ll::import::Outcome outcome = ll::import::run(db, checked);
    *runMs = double(t.nsecsElapsed()) / 1e6;
    if (!outcome.written || checked.counts.added != rows || outcome.counts.added != rows)
        qFatal("the import did not write every row: %s", qPrintable(outcome.failure));
}

// The peak resident size above the one before, while a file is checked and imported, measured
// in a child process that does nothing else. Every child starts as a copy of this process, so
// the files of both lengths are measured from the same start; and malloc_trim() first gives
// the pages of every free block back to the system, so that memory the import takes from
// blocks freed earlier (by the timed rounds, or the opening of the database) raises the
// resident size as new memory does, instead of passing unseen.
long importPeakKiB(const QTemporaryDir &dir, const QString &path, int rows, int round)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        close(channel[0]);
        long rise = -1;
        {
            auto db = freshDatabase(dir, round, "memory");
            if (ll::bench::startNewPeak()) {
                const long before = ll::bench::statusKiB("VmRSS");
                double checkMs = 0, runMs = 0;
                importFile(*db, path, rows, &checkMs, &runMs);
                rise = ll::bench::statusKiB("VmHWM") - before;
            }
        }
        const bool told = write(channel[1], &rise, sizeof rise) == sizeof rise;
        _exit(told ? 0 : 1); // leaves the temporary folder to this process
    }
    close(channel[1]);
    long rise = -1;
    if (read(channel[0], &rise, sizeof rise) != sizeof rise)
        rise = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? rise : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::vector<Row> rows = priceList(kRows);
    const QString csv = dir.filePath(QStringLiteral("prices.csv"));
    writeCsv(csv, rows);

    constexpr int kRounds = 5;
    std::vector<double> plain, checks, runs, totals;
    for (int round = -1; round < kRounds; ++round) {
        const auto a = freshDatabase(dir, round + 1, "plain");
        const double p = plainLoop(*a, rows);
        const auto b = freshDatabase(dir, round + 1, "import");
        double c = 0, r = 0;
        importFile(*b, csv, kRows, &c, &r);
        if (round < 0)
            continue; // the first round warms the caches
        plain.push_back(p);
        checks.push_back(c);
        runs.push_back(r);
        totals.push_back(c + r);
    }
    const double ratio = ll::bench::median(totals) / ll::bench::median(plain);
    std::printf("%d rows, medians over %d rounds: plain insert loop %.1f ms; import %.1f ms (check %.1f ms, write "
                "%.1f ms); ratio %.2f (target <= %.2f)\n",
                kRows, kRounds, ll::bench::median(plain), ll::bench::median(totals), ll::bench::median(checks),
                ll::bench::median(runs), ratio, kTarget);

    const QString longer = dir.filePath(QStringLiteral("longer.csv"));
    writeCsv(longer, priceList(4 * kRows));
    const long small = importPeakKiB(dir, csv, kRows, 1);
    const long large = importPeakKiB(dir, longer, 4 * kRows, 2);
    if (small < 0 || large < 0)
        qFatal("the memory of an import could not be measured");
    const double perRow = double(large - small) * 1024.0 / double(3 * kRows);
    std::printf("peak memory above the start: %.1f MiB for %d rows, %.1f MiB for %d rows; bytes a row more, "
                "ratio %.1f (target <= %.1f)\n",
                double(small) / 1024.0, kRows, double(large) / 1024.0, 4 * kRows, perRow, kBytesPerRowTarget);
    return ratio <= kTarget && perRow <= kBytesPerRowTarget ? 0 : 1;
}
