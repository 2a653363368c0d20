#pragma once

#include <QDate>
#include <QString>

namespace ll::bench {

// A firm of fifty people after ten years of use: projects with their estimated tasks, the
// work logged on them day after day and the materials used for each entry.
struct TenYearsSize {
    int projects = 2000;
    int tasks = 20000;      // estimated tasks, spread evenly over the projects
    int entries = 500000;   // log entries, in the order of their dates
    int materials = 1000000; // materials used, spread evenly over the entries
    int employees = 50;
    int clients = 300;
};

// The first and last day of the ten years.
QDate tenYearsFirstDay();
QDate tenYearsLastDay();
// The names the generator writes, so that a benchmark can pick one that occurs.
QString tenYearsEmployee(int i);
QString tenYearsClient(int i);
QString tenYearsProject(int i);

// Creates the database at `path` with `password` and fills it in one transaction. Exits
// the process with a message when the file cannot be made.
void createTenYears(const QString &path, const QString &password, const TenYearsSize &size = {});

} // namespace ll::bench
