#pragma once

#include <QStringList>

// remetix-bench labels [--rows N] [--dir DIR]: a demo installation grown to
// N clients, then `remetix-cli labels` (3 columns, alphabetic, to a file, no
// page wait; a child process, for its own peak memory) against reading the
// same rows through SQLite's C API and writing as many bytes, and the
// selection query for one city against the same SQL straight through SQLite.
namespace LabelsBench {
int main(const QStringList &args);
}
