#pragma once

#include <QString>

// remetix-bench clients [--rows N] [--dir DIR]: a company register of N
// clients built straight through SQLite, then the client window's moves
// timed against SQLite's own statements on the same file, and
// `remetix-cli import-clients` (in a child process, for its own peak
// memory) against inserting the same rows straight into the same files.
namespace ClientsBench {
int main(const QStringList &args);
}
