#pragma once

#include <QMap>
#include <QStringList>

// What a fresh process finds in a folder after a writer was killed: every
// table file read the way the program's first look reads it (definition and
// integrity check through a read-only connection), then opened through the
// cursor and walked to the end; and every file a write left behind.
struct CrashSweep
{
    int tables = 0;
    QStringList unopenable;        // "file: reason"
    QStringList damaged;           // integrity check findings
    QMap<QString, int> rows;       // relative path (lower case) -> records, for the tables that opened
    QMap<QString, QByteArray> digests; // the same tables -> digest of their columns and rows (in any order)
    QStringList leftovers;         // scratch files, journals, partial copies (relative paths)
    QStringList setAside;          // "*.estranho*": files put aside on purpose

    // Sweeps root (recursively). extraScratch: folders whose every file counts
    // as left behind (the temporary folder a child wrote into).
    static CrashSweep of(const QString &root, const QStringList &extraScratch = {});
    // Opens the table as a register does and reads every value of every
    // record; the records. digest: the column names and the rows, whatever
    // their order or identities, so a table rewritten with the same rows
    // compares equal. Throws DbError.
    static int walk(const QString &dir, const QString &name, QByteArray *digest = nullptr);
};

// Files as the crash scenarios compare and reset them.
namespace CrashFiles {
// Copies every file under from into to (hidden ones too), replacing what is there.
bool copyTree(const QString &from, const QString &to);
// The bytes of a file; a value no file holds when it is missing.
QByteArray contents(const QString &path);
} // namespace CrashFiles
