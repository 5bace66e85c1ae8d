#pragma once

#include <QString>

#include <functional>

class ClientStore;

// Clients read from a CSV file into a client register. The header row names
// client fields (ClientFields, without regard to case); without a cod_cli
// column, or with it empty on a row, the code is automatic. The separator
// (";" or ",") is the one the header line uses; quoting follows RFC 4180
// (separators, doubled quotes and line breaks inside quotes). Each record is
// read as UTF-8 when its bytes are UTF-8, else as code page 1252. The file is
// streamed: memory does not grow with its size. Every row is normalised and
// checked as the register checks a client, then written through the store in
// batches (one transaction and one lock each); a refused row writes nothing.
namespace ClientImport {

enum class Status {
    Read,          // every row was read (some may have been refused)
    Unreadable,    // the file could not be opened or read
    NoHeader,      // nothing in the file, or an empty header
    UnknownColumn, // detail names the column
    NoRows,        // a header and no data row
};

struct Report
{
    Status status = Status::Read;
    QString detail;
    int rows = 0; // data rows read
    int imported = 0;
    int refused = 0;
};

struct Callbacks
{
    // A refused row: the file line where it starts and the reason, in Portuguese.
    std::function<void(int line, const QString &reason)> refused;
    // The count of data rows read so far, after each batch.
    std::function<void(int rows)> progress;
};

// Engine failures throw DbError; the batches written before stay.
Report run(const QString &path, ClientStore &store, const Callbacks &callbacks = {}, int batchSize = 5000);

} // namespace ClientImport
