// Compact and Repair on a large file (by default 500,000 log entries and 1,000,000 materials
// used, a fifth of them deleted again: a file of some 200 MB with room to give back), run as
// the menu runs it (beside the window, under its progress dialog), against a bare
// `VACUUM INTO` of the same file on a connection already open. Each round compacts a fresh
// copy of the generated file. Prints one line per figure ending in "ratio R (target <= T)"
// and ends with a status that is not 0 when a target is missed or no progress was shown.
//
//   bench_compact [--entries N] [--rounds R] [--dir folder]
#include "data/Database.h"
#include "data/Maintenance.h"
#include "data/Settings.h"
#include "ui/LongTask.h"

#include "Measure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The file: projects, their tasks, a long log with materials used, placeholder rows of
// windows that never saved; then a fifth of the log deleted, as years of corrections do.
void generate(const QString &path, qint64 entries)
{
    auto db = ll::Database::create(path, ll::settings::databasePassword());
    if (!db)
        qFatal("the benchmark file could not be made");
    const auto run = [&db](const QString &sql) { db->executeNative(QString(sql).replace(QStringLiteral("%%"), QStringLiteral("%"))); };
    ll::Transaction fill(*db);
    const qint64 projects = qMax<qint64>(10, entries / 250);
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO Job (Job_ID, Job_Num, Job_Code, Job_Desc, Job_Lead, Client, Start_Date, Exp_Finish_Date, "
                       "Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, Job_Complete) "
                       "SELECT i, i, 'P-' || i, 'Project number ' || i, 'Leader ' || (i %% 20), 'Client ' || (i %% 300), "
                       "'2015-01-01', '2025-12-31', 400, 2500000000, 1200000000, 3700000000, 0 FROM n")
            .arg(projects));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, Sub_Total, Task_Date, Client, Project) "
                       "SELECT 1 + i %% %2, i %% 10, 'Estimated task ' || i, 'Employee ' || (i %% 50), 450000, 8, 3600000, "
                       "'2016-02-01', 'Client ' || (i %% 300), 'Project' FROM n")
            .arg(projects * 10)
            .arg(projects));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes, Job_Complete) "
                       "SELECT 1 + i %% %2, 'Project number ' || (1 + i %% %2), 'Client ' || (i %% 300), 'Employee ' || (i %% 50), "
                       "'Estimated task ' || (i %% 997), date('2015-01-01', '+' || (i %% 3650) || ' days'), 0.25 + i %% 9, "
                       "1000 + i, 'Work done as agreed on site, note ' || i, 0 FROM n")
            .arg(entries)
            .arg(projects));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, UnitCost, SubCost, "
                       "DateUsed, MatID, SumMat) "
                       "SELECT 1 + i %% %2, 1 + i %% %3, 'M-' || (i %% 400), 'Material number ' || (i %% 400), 1 + i %% 5, "
                       "12345, 12345 * (1 + i %% 5), date('2015-01-01', '+' || (i %% 3650) || ' days'), i %% 400, 0 FROM n")
            .arg(entries * 2)
            .arg(projects)
            .arg(entries));
    run(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task) VALUES (-3, 1, 'Never saved')"));
    run(QStringLiteral("DELETE FROM Job_Log WHERE Task_ID %% 5 = 0"));
    run(QStringLiteral("DELETE FROM Job_Log_Mat WHERE Task_ID %% 5 = 0"));
    fill.commit();
}

QString argument(const QStringList &args, const QString &name, const QString &fallback)
{
    const int at = int(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings of its own: nothing here touches the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 entries = argument(args, QStringLiteral("--entries"), QStringLiteral("500000")).toLongLong();
    const int rounds = qMax(1, argument(args, QStringLiteral("--rounds"), QStringLiteral("3")).toInt());
    QTemporaryDir scratch(QDir(argument(args, QStringLiteral("--dir"), QDir::tempPath())).filePath(QStringLiteral("bench-compact-XXXXXX")));
    const QString master = scratch.filePath(QStringLiteral("Master.mdb"));
    const QString trial = scratch.filePath(QStringLiteral("Tallybook.mdb"));
    const QString copy = scratch.filePath(QStringLiteral("Copy.mdb"));

    QElapsedTimer clock;
    clock.start();
    generate(master, entries);
    std::printf("generated %lld log entries and %lld materials used (a fifth deleted): %.1f MB in %.1f s\n",
                entries, entries * 2, double(QFileInfo(master).size()) / 1e6, double(clock.elapsed()) / 1000);

    QWidget window; // the main window the progress dialog stands over
    window.resize(800, 600);
    window.show();
    std::vector<double> bare, ours;
    int updatesSeen = 0, mostShown = -1;
    bool dialogShown = false;
    qint64 compactedSize = 0;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(trial);
        QFile::remove(copy);
        if (!QFile::copy(master, trial))
            qFatal("cannot copy the file");
        {
            auto db = ll::Database::open(trial, ll::settings::databasePassword());
            if (!db)
                qFatal("cannot open the copy");
            clock.restart();
            db->executeNative(QStringLiteral("VACUUM INTO ?"), {copy});
            bare.push_back(double(clock.elapsed()));
        }
        QFile::remove(copy);

        // What the progress dialog shows, seen from the window's own thread, and when each
        // step began.
        QTimer watch;
        QString step;
        QStringList steps;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<ll::ProgressDialog *>(w); dialog && dialog->isVisible()) {
                    dialogShown = true;
                    const int shown = dialog->barProgress->value();
                    if (shown > mostShown) {
                        mostShown = shown;
                        ++updatesSeen;
                    }
                }
        });
        ll::maintenance::Outcome outcome;
        clock.restart();
        ll::LongTask task([&](ll::Progress &progress) {
            outcome = ll::maintenance::compact(trial, ll::settings::databasePassword(), ll::OpenOptions(), &progress);
        });
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (task.progress().step() != step) {
                step = task.progress().step();
                steps << QStringLiteral("%1 ms %2").arg(clock.elapsed()).arg(step);
            }
        });
        watch.start(20);
        task.wait(&window, QStringLiteral("Compact and Repair Database"));
        ours.push_back(double(clock.elapsed()));
        watch.stop();
        if (!outcome.ok())
            qFatal("the compaction failed: %s", outcome.error ? qPrintable(outcome.error->message()) : "not opened");
        compactedSize = QFileInfo(trial).size();
        std::printf("round %d: VACUUM INTO %.0f ms, Compact and Repair %.0f ms (steps from its start: %s)\n", round + 1,
                    bare.back(), ours.back(), qPrintable(steps.join(QStringLiteral("; "))));
    }
    const double ratio = ll::bench::median(ours) / ll::bench::median(bare);
    std::printf("file %.1f MB compacted to %.1f MB\n", double(QFileInfo(master).size()) / 1e6, double(compactedSize) / 1e6);
    std::printf("progress dialog shown: %s, %d advances seen, furthest %.1f %%\n", dialogShown ? "yes" : "no", updatesSeen,
                mostShown / 10.0);
    std::printf("medians over %d rounds: VACUUM INTO %.0f ms, Compact and Repair %.0f ms, ratio %.2f (target <= 1.50)\n",
                rounds, ll::bench::median(bare), ll::bench::median(ours), ratio);
    const bool progressShown = dialogShown && updatesSeen >= 2;
    if (!progressShown)
        std::printf("no progress was shown while the compaction ran\n");
    return ratio <= 1.5 && progressShown ? 0 : 1;
}
