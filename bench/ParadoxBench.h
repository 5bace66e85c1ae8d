#pragma once

#include <QStringList>

// remetix-bench paradox [--rows N] [--dir DIR] [--json]: an old installation of N
// clients (default 1 000 000) in the old format's files, written through
// pxlib, migrated by remetix-cli migrate-paradox, against inserting the same
// rows straight into the same table file through SQLite in one transaction;
// the migration's peak memory for a quarter of the clients and for all.
namespace ParadoxBench {
int main(const QStringList &args);
}
