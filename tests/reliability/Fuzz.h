#pragma once

#include <QString>
#include <QStringList>

// Hostile input for the readers of outside text and files, from a seeded generator, for a
// fixed time. A crash or a sanitizer report ends the process; a reader that takes longer
// than the watchdog allows aborts it with the seed, so either is a failed run.
namespace ll::rel {

enum class Reader { Dialect, Dates, Money, OpenPath, HelpFile };
QString readerName(Reader reader);

struct FuzzResult {
    long inputs = 0;
    long failures = 0;     // a broken round trip or a wrong answer, not a crash
    QStringList problems;  // the first few
};

// Feeds `reader` inputs for `seconds`; `folder` holds the damaged files of the open path and
// the help reader (which damages the help file built beside the program).
FuzzResult fuzz(Reader reader, double seconds, quint32 seed, const QString &folder);

} // namespace ll::rel
