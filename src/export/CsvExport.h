#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <functional>

// The clients of a company as a delimited text file, for mail merges and
// address books: a title line, then one line per client in code order, each
// value followed by the separator, lines ended by CR LF, code page 1252.
// The window and the command line write through here.
namespace CsvExport {

// A client column the dictionary lists (TbStrD, table "TBCLI", type "C").
struct Field
{
    int order = 0;   // ord_str
    QString name;    // Cam_Str: the TbCli column
    QString title;   // Des_Str: the title written in the first line
    // The list item the window shows: "003 - Nome".
    QString item() const;
};

// The dictionary's client columns in their order; empty when it has none.
// Throws DbError.
QList<Field> clientFields(const QString &tabelasDir);

// One value as written: trimmed of blanks, control characters other than
// tab and line breaks left out; in double quotes (inner quotes doubled) when
// it holds the separator, a quote or a line break. A value of a text column
// that a spreadsheet would take for a formula ("=", "+", "-", "@" first) is
// written quoted with a single quote before it (CsvText).
QString cell(const QString &value, QChar separator, bool textColumn = true);

enum class Status {
    Written,
    CannotCreate, // the file could not be opened for writing
    WriteFailed,  // a write or the final rename failed (disk full, share gone)
    Cancelled,
};
struct Result
{
    Status status = Status::Written;
    qint64 clients = 0;
    QString error; // when not written: the file and the cause, in Portuguese ("... : disco cheio")
};

// Told the clients written so far and the total; answering false cancels.
using Progress = std::function<bool(qint64 done, qint64 total)>;
constexpr qint64 progressEvery = 1000;

// The clients of centralDir's TbCli. Throws DbError.
qint64 clientCount(const QString &centralDir);

// Writes every client of centralDir's TbCli, read through a connection of
// its own (a filter left on a register's cursor changes nothing), in
// ascending cod_cli. The file appears under path only whole: it is written
// beside it and renamed at the end, so a failure or a cancel leaves no part
// of it (and an older file of that name as it was). Throws DbError when the
// client table cannot be read.
// Why separator would give a file no spreadsheet reads back as written (a
// quote, a line break or other control character but the tab, a letter or
// digit, a character the code page lacks); empty when it will do.
QString separatorProblem(QChar separator);

Result write(const QString &centralDir, const QList<Field> &fields, QChar separator, const QString &path,
             const Progress &progress = {});

} // namespace CsvExport
