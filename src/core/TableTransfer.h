#pragma once

#include <QString>
#include <QStringList>

// A table of a folder copied into the same folder name on another engine:
// table files into a server mounted on a build folder, or a server's tables
// into a folder of files. Moving an installation between the engines and a
// server installation's backup (its tables as table files) both rest on it.
//
// What is copied is what is stored: the definition (fields, indexes, sort
// keys), every row under its own identity (rowid, gaps left by deleted rows
// kept), each value as it is (an empty text stays empty, a null stays null,
// codes and automatic numbers as they are, blobs byte for byte) and the sort
// keys as they are (a key the source never had is made). A server's row
// identity goes on after the highest rowid copied. The rows go a batch at a
// time (COPY into the server, one transaction into a file), so a table of a
// million rows never sits in memory.
namespace TableTransfer {

// The tables of dir on its engine, by the names a copy takes. A table set
// aside ("TbCli.estranho-1", kept for someone to look at) is not one of the
// folder's tables and is left out.
QStringList tables(const QString &dir);

// Copies the table name of fromDir into toDir, where it must not exist yet;
// the rows copied. Throws DbError, leaving no table in toDir: a table file
// half made is removed, a server table is made and filled in one
// transaction (a savepoint of the one open on the engine's connection, so
// many tables can go in all or nothing).
qint64 copy(const QString &fromDir, const QString &toDir, const QString &name);

// As copy, onto a server folder whose table name may exist already: the old
// table is dropped and the copy made in one transaction (a savepoint of the
// one open on the engine's connection), so a failure leaves the old table
// and a restore of many tables goes all or nothing.
qint64 replace(const QString &fromDir, const QString &toDir, const QString &name);

} // namespace TableTransfer
