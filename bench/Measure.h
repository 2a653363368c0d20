#pragma once

// What the benchmarks measure with: medians, clocks and this process's memory.

#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace ll::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall-clock milliseconds that `step` takes.
inline double elapsedMs(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds of CPU this process has used.
inline double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Gives freed heap back to the system, then starts a new peak: VmHWM falls back to the
// resident size. Without the first step, memory an earlier step freed would still be
// resident, and what comes next could reuse it without the peak showing it.
inline bool startNewPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The least that opening the file at `path` with its derived `key` costs: the engine's open,
// the raw key, the first read of the schema, the close.
inline void bareOpen(const QByteArray &path, const QByteArray &key)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("the bare open failed");
    sqlite3_key(db, key.constData(), int(key.size()));
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("the derived key does not open the file");
    sqlite3_close_v2(db);
}

} // namespace ll::bench
