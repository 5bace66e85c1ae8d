#pragma once

#include <QStringList>

// remetix-bench all [--rows N] [--dir DIR] [--json]: the figures the bulk jobs
// are held to (import-clients, export-csv, the label run, the cursor walk,
// the window opening), each benchmark run as a child process of its own on N
// clients, gathered into one table with the load average of the machine
// before and after.
namespace AllBench {
int main(const QStringList &args);
}
