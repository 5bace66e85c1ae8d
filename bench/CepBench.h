#pragma once

#include <QStringList>

// remetix-bench cep [--rows N] [--dir DIR]: a national postal directory of N
// streets (default 1 000 000) generated in its "@" layout, imported into
// "Cep.db" as remetix-cli import-cep does, against inserting the same rows
// straight into SQLite in one transaction; peak memory after importing a
// quarter of the streets and after all of them; then the lookup window's
// nearest-entry move after each keystroke on the imported table.
namespace CepBench {
int main(const QStringList &args);
}
