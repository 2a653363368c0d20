#pragma once

#include "Trials.h"

#include <QRandomGenerator>
#include <QTest>

namespace ll::rel {

// Options for a short run in a test, with a seed printed so that a failure can be run again.
inline TrialOptions shortRun(long trials, const QString &folder)
{
    TrialOptions o;
    o.trials = trials;
    o.seed = QRandomGenerator::global()->generate();
    o.folder = folder;
    qInfo("seed %u", o.seed);
    return o;
}

// A part passes with no failure and no row lost, after enough trials and enough saves
// committed before their trial ended that the checks had something to find.
inline void requireClean(const PartResult &r, long minimumTrials, long minimumSaves)
{
    for (const QString &problem : r.problems)
        qWarning("%s", qPrintable(problem));
    qInfo("%s: %ld trials, %ld saves checked", qPrintable(r.part), r.trials, r.saves);
    QVERIFY2(r.trials >= minimumTrials, qPrintable(QStringLiteral("%1 trials").arg(r.trials)));
    QVERIFY2(r.saves >= minimumSaves, qPrintable(QStringLiteral("%1 saves").arg(r.saves)));
    QCOMPARE(r.failures, 0L);
    QCOMPARE(r.rowsLost, 0L);
}

} // namespace ll::rel
