// The long form of the reliability suite: every part with the counts given, then a table.
#include "Fuzz.h"
#include "Trials.h"
#include "Workload.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// One stream over stdout, shared by every line the suite prints; the function-local static builds
// it on first use and keeps it for the whole run.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void line(const QString &text)
{
    // Qt::endl flushes after each line, so progress from long trials shows as it happens and not
    // only when the program ends.
    out() << text << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    int exitCode = 0;
    // The same binary is also the child the trials start; a child run returns here, before any
    // scratch home, application or parser is set up, with the exit code it chose.
    if (ll::rel::runChildIfAsked(argc, argv, &exitCode))
        return exitCode;

    // The trials point the settings at their own files: never at the user's.
    QTemporaryDir home;
    // The scratch home must be in place before the application object exists, so that settings
    // never resolve to the user's own folder; exit code 2 marks failed setup, apart from 1 for
    // failed trials.
    if (!ll::rel::useScratchHome(home))
        return 2;
    QApplication app(argc, argv);
    // Fixes number and date formatting, so amounts and readers behave the same whatever the
    // machine's locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Crash, power-loss, I/O-fault, two-user and hostile-input trials of Ledgerline's save paths and readers."));
    parser.addHelpOption();
    const QCommandLineOption crash(QStringLiteral("crash"), QStringLiteral("SIGKILL trials (500)."), QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption power(QStringLiteral("power-loss"), QStringLiteral("Power-loss trials (500)."), QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption faults(QStringLiteral("io-samples"),
                                    QStringLiteral("Values of N per kind of I/O fault and save; 0 runs every N (0)."),
                                    QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption users(QStringLiteral("two-users"), QStringLiteral("Saves of each of the two users (1000)."), QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption fuzzing(QStringLiteral("fuzz"), QStringLiteral("Seconds of hostile input per reader (600)."), QStringLiteral("seconds"), QStringLiteral("600"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of every random choice (from the clock)."), QStringLiteral("n"));
    const QCommandLineOption parts(QStringLiteral("parts"),
                                   QStringLiteral("Parts to run, of crash,power,io,users,fuzz (all)."),
                                   QStringLiteral("list"), QStringLiteral("crash,power,io,users,fuzz"));
    const QCommandLineOption readers(QStringLiteral("fuzz-readers"),
                                     QStringLiteral("Readers to fuzz, of dialect,dates,money,open,help (all)."),
                                     QStringLiteral("list"), QStringLiteral("dialect,dates,money,open,help"));
    parser.addOptions({crash, power, faults, users, fuzzing, readers, seed, parts});
    parser.process(app);

    // Without --seed the seed comes from the clock, masked to 31 bits; it is printed at the start
    // and the end, so passing it back with --seed repeats the run's random choices.
    const quint32 theSeed = parser.isSet(seed) ? parser.value(seed).toUInt()
                                               : quint32(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff);
    // Parts run in the fixed order below, whatever order the list gives them in; an unknown name
    // is ignored, a repeated one runs once, and an empty list gives an empty table and exit 0.
    const QStringList chosen = parser.value(parts).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QTemporaryDir work;
    ll::rel::TrialOptions options;
    options.seed = theSeed;
    // Every part and reader shares this temporary folder, which is removed when main returns.
    options.folder = work.path();
    options.progress = [](const QString &text) { line(QStringLiteral("  ") + text); };
    line(QStringLiteral("seed %1").arg(theSeed));

    QList<ll::rel::PartResult> rows;
    if (chosen.contains(QLatin1String("crash"))) {
        // The same options object serves every part, so trials is set again before each trial kind
        // that reads it; the io and users parts take their counts as arguments instead.
        options.trials = parser.value(crash).toLong();
        rows << ll::rel::runCrashTrials(options);
    }
    if (chosen.contains(QLatin1String("power"))) {
        options.trials = parser.value(power).toLong();
        rows << ll::rel::runPowerLossTrials(options);
    }
    if (chosen.contains(QLatin1String("io")))
        rows << ll::rel::runIoFaultTrials(options, parser.value(faults).toInt());
    if (chosen.contains(QLatin1String("users")))
        rows << ll::rel::runTwoUsers(options, parser.value(users).toInt());
    if (chosen.contains(QLatin1String("fuzz"))) {
        const double seconds = parser.value(fuzzing).toDouble();
        const QStringList wanted = parser.value(readers).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QList<QPair<QString, ll::rel::Reader>> all = {{QStringLiteral("dialect"), ll::rel::Reader::Dialect},
                                                            {QStringLiteral("dates"), ll::rel::Reader::Dates},
                                                            {QStringLiteral("money"), ll::rel::Reader::Money},
                                                            {QStringLiteral("open"), ll::rel::Reader::OpenPath},
                                                            {QStringLiteral("help"), ll::rel::Reader::HelpFile}};
        // Readers run in this table's order, each for the full number of seconds with the same
        // seed.
        for (const auto &[name, reader] : all) {
            if (!wanted.contains(name))
                continue;
            const ll::rel::FuzzResult f = ll::rel::fuzz(reader, seconds, theSeed, work.path());
            // Only trials, failures and problems are taken from the fuzz result, since fuzzing
            // makes no saves.
            ll::rel::PartResult row{QStringLiteral("fuzz: %1, %2 s").arg(ll::rel::readerName(reader)).arg(seconds)};
            row.trials = f.inputs;
            row.failures = f.failures;
            row.problems = f.problems;
            rows << row;
            line(QStringLiteral("  %1 done").arg(row.part));
        }
    }

    line(QString());
    // A negative width left-aligns the part name in 34 columns and positive widths right-align the
    // rest, e.g. "trials" padded to 10 columns.
    line(QStringLiteral("%1 %2 %3 %4 %5").arg(QStringLiteral("part"), -34).arg(QStringLiteral("trials"), 10)
             .arg(QStringLiteral("failures"), 9).arg(QStringLiteral("rows lost"), 10).arg(QStringLiteral("saves checked"), 14));
    bool clean = true;
    for (const auto &row : rows) {
        line(QStringLiteral("%1 %2 %3 %4 %5").arg(row.part, -34).arg(row.trials, 10).arg(row.failures, 9).arg(row.rowsLost, 10)
                 .arg(row.part.startsWith(QLatin1String("fuzz")) ? QStringLiteral("-") : QString::number(row.saves), 14));
        // Only failures and lost rows make a run unclean; the problems listed after the table do
        // not change the exit code on their own.
        clean = clean && row.failures == 0 && row.rowsLost == 0;
    }
    for (const auto &row : rows)
        for (const QString &problem : row.problems)
            line(QStringLiteral("%1: %2").arg(row.part, problem));
    line(QStringLiteral("seed %1").arg(theSeed));
    // Exit 0 when every row was clean, 1 when any part failed or lost rows.
    return clean ? 0 : 1;
}
