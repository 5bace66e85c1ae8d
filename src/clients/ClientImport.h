#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class ClientStore;

// Clients read from a CSV file into a client register. The header row names
// client fields (ClientFields, without regard to case), unless the caller
// says which field each column fills (Options::columns, ImportMapping). The separator (";"
// or ",") is the one the header line uses; quoting follows RFC 4180
// (separators, doubled quotes and line breaks inside quotes); a quote never
// closed is an error naming its line, and nothing is written. Each record is
// read as UTF-8 when its bytes are UTF-8, else as code page 1252. A text value
// an export neutralised against spreadsheet formulas ("'=...", CsvText) reads
// back without its quote.
//
// Every row is taken as the register saves a new client: the company's
// numbering (typed codes only where the company does not number its clients
// itself), the new client's defaults for what the row leaves empty, the
// checks of the record, the interest table and the supplier.
//
// All or nothing: a first pass reads and checks the whole file without
// writing or locking anything; a second pass writes the accepted rows in one
// transaction under the register's lock. Any failure (the file unreadable or
// changed between the passes, an engine error) rolls back everything, so a
// run either adds every accepted row or none. A row refused by its own data is
// reported and skipped. The file is streamed twice: memory does not grow
// with its size.
namespace ClientImport {

enum class Status {
    Read,          // every row was read (some may have been refused)
    Unreadable,    // the file could not be opened or read; nothing written
    NoHeader,      // nothing in the file, or an empty header
    UnknownColumn, // detail names the column
    NotForCompany, // detail: why the file does not suit the company; nothing written
    NoRows,        // a header and no data row
    UnclosedQuote, // line: where a quoted field starts that the file never closes; nothing written
    Failed,        // detail: the failure; everything written was rolled back
    Cancelled,     // the caller asked to stop; nothing written
};

// What the register of the company takes from a new client.
struct Company
{
    int code = 0;
    bool automaticCodes = false; // the company numbers its clients itself
    bool supplierLink = false;   // for_cli may link a supplier of TbFor
    bool withholding = false;    // ret_cli kept (its application is installed)
    QString state;               // uf_emp: a new client's state
    QSet<int> interestTables;    // cod_jur of TbJur
};

// The register of company code as an import takes it: numbering, supplier
// link and state from TbEmp, the interest tables of TbJur (both in
// tabelasDir), withholding when its application is installed. Throws DbError.
Company companyOf(const QString &tabelasDir, int code);

struct Report
{
    Status status = Status::Read;
    QString detail;
    int line = 0; // UnclosedQuote: the file line where the field starts
    int rows = 0; // data rows read
    int imported = 0;
    int refused = 0;
    int firstCode = 0; // the first client written (0: none)
};

enum class Phase { Checking, Writing };

struct Callbacks
{
    // A refused row: the file line where it starts and the reason, in Portuguese.
    std::function<void(int line, const QString &reason)> refused;
    // The count of data rows done so far in the phase, every progressEvery rows.
    std::function<void(Phase phase, int rows)> progress;
    // The file checked, before anything is written: rows read and refused so far.
    std::function<void(const Report &checked)> checked;
};

struct Options
{
    // The field each header column fills, in the header's order; an empty
    // name leaves the column out. Empty: the header names the fields.
    QStringList columns;
    // The check alone: the same report of the rows, nothing locked or written.
    bool checkOnly = false;
    // Asked after every row; true stops the run and writes nothing.
    std::function<bool()> cancelled;
};

Report run(const QString &path, ClientStore &store, const Company &company, const Callbacks &callbacks = {},
           int progressEvery = 5000, const Options &options = {});

} // namespace ClientImport
