#pragma once

#include <QStringList>

// remetix-bench export [--rows N] [--dir DIR]: `remetix-cli export-csv` of a
// register of N generated clients, nine columns, timed as a process beside
// the sqlite3 shell writing the same columns in code order as CSV; then the
// export's peak memory at a tenth of N and at N, which must not grow with
// the register.
namespace ExportBench {
int main(const QStringList &args);
}
