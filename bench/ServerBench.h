#pragma once

#include <QStringList>

// remetix-bench server [--server URL] [--rows N] [--dir DIR] [--json]: the
// program on a PostgreSQL server beside the same work through psql, in one
// run, on a database of its own made on that server and dropped at the end
// (scripts/pg-throwaway gives a server to point it at; without --server the
// benchmark starts a throwaway server of its own as the tests do, fsync off,
// and stops and removes it at the end):
// - opening the register of N clients (1 000 000) in name order (the Table
//   cursor's record list) against psql running the same SELECT of the row
//   identities in the same order;
// - a label run of every client (remetix-cli labels --server) against
//   psql's COPY of the same SELECT to a file padded to the labels' bytes,
//   with the run's peak memory over a one-label run;
// - remetix-cli import-clients --server of min(N, 100 000) new clients from
//   a CSV file against psql's COPY of the same rows (the values the import
//   wrote, sort keys included, copied out, deleted and vacuumed away) into
//   the same tables TbCli and TbCli2 in one transaction (target ratio 2).
// The clients go in with COPY, sort keys included, as the files' benchmarks
// fill their tables straight through SQLite.
namespace ServerBench {
int main(const QStringList &args);

// A database of a benchmark's own on server (an address where it may make
// and drop databases), dropped at the end; address is the new database's.
struct ScratchDatabase
{
    explicit ScratchDatabase(const QString &server, const QString &suffix = {});
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;
    QString admin, address, name;
};
}
