#pragma once

#include "storage/TableDef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A new "Cep.db" from postal directories, put in place only when every source
// was read (CepTableWriter). Two kinds of source:
// - a delimited text file whose header line names the columns (cep, uf, cid,
//   desc, titulo, tipo, bai; cep, uf and cid required), separated by ";" or
//   ",", each line UTF-8 when its bytes are, else code page 1252;
// - the national directory's files, fields separated by "@", code page 1252,
//   with or without a header line: LOG_LOCALIDADE.TXT, LOG_BAIRRO.TXT and
//   LOG_LOGRADOURO_XX.TXT (named, or found in a folder named). A street takes
//   its locality's name as the city and the name of its first district; a
//   locality with a single code (LOC_IN_SIT 0) is one row without a street.
// One record is one line; a field may be wrapped whole in double quotes
// (doubled inside). Texts are stored in capitals with their accents, codes as
// 99999-999. A line holding a control byte (a NUL, an ESC), or a state that
// is none of the 27 units of the federation, is malformed. A malformed line is counted and skipped; the first ten are
// kept with their file and line. Streets are streamed: memory holds the
// localities and districts, not the streets.
namespace PostalImport {

enum class Status {
    Imported,     // the new table is in place
    Unreadable,   // a source could not be opened or read (detail names it)
    BadHeader,    // a text file's header names an unknown column or lacks one
    MissingLocalities, // streets without LOG_LOCALIDADE
    NothingFound, // no row to import: the old table stays
};

struct Malformed
{
    QString file;
    qint64 line = 0;
    QString reason;
};

struct Report
{
    Status status = Status::Imported;
    QString detail;
    qint64 ceps = 0;
    qint64 localities = 0; // distinct state and city pairs imported
    qint64 malformed = 0;
    QList<Malformed> firstMalformed; // at most ten
};

struct Callbacks
{
    // Bytes read of all sources so far, and their total.
    std::function<void(qint64 done, qint64 total)> progress;
};

// Engine failures throw DbError; the old table is left as it was.
Report run(const QString &tabelasDir, const TableDef &definition, const QStringList &sources,
           const Callbacks &callbacks = {});

// One line's fields; false when a quote stands where it cannot (inside an
// unquoted field, not closed, or followed by anything but the separator).
bool splitLine(const QByteArray &line, char separator, QList<QByteArray> &fields);

} // namespace PostalImport
