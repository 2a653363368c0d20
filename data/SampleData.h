#pragma once

namespace ll {
class Database;

// Fills an empty database with a small, realistic workgroup: clients, employees, materials,
// four projects with tasks and materials, log entries with materials used, one project
// completed. Runs in one transaction.
void fillSampleData(Database &db);
} // namespace ll
