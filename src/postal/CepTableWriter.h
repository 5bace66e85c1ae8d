#pragma once

#include "postal/PostalEntry.h"
#include "storage/TableDef.h"

#include <memory>

class RecordLock;
struct sqlite3;
struct sqlite3_stmt;

// Builds a new postal table "Cep.db" for a tables directory. The rows go into
// "Cep.db.importando-<pid>.tmp" beside it; only finish() puts the file in
// place, with one rename over the old one, so the old table stays whole and
// usable until the new one is complete, and a run that fails or is killed
// leaves it as it was (the next writer removes what a killed one left). One
// writer at a time per directory: the lock is byte 0 of "Cep.lck", the
// byte a table's creator holds.
class CepTableWriter
{
public:
    // Throws DbError when another writer is at work or the file cannot be made.
    CepTableWriter(const QString &tabelasDir, const TableDef &definition);
    ~CepTableWriter();
    CepTableWriter(const CepTableWriter &) = delete;
    CepTableWriter &operator=(const CepTableWriter &) = delete;

    // Texts are cut to their columns; empty ones stored as empty (NULL).
    void add(const PostalEntry &entry);
    qint64 rows() const { return rows_; }
    // Indexes, everything on disk, then the rename into place.
    void finish();

    QString scratchPath() const { return scratch_; }

private:
    void exec(const char *sql);
    [[noreturn]] void fail(const QString &what);
    void discard() noexcept;

    QString target_;
    QString scratch_;
    TableDef definition_;
    std::unique_ptr<RecordLock> lock_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    // Column of each PostalEntry member (cep, uf, cid, desc, titulo, tipo,
    // bai) in the insert, with its size; -1 when the table lacks it.
    int column_[7] = {-1, -1, -1, -1, -1, -1, -1};
    int size_[7] = {};
    // Column of the sort key kept beside each member; -1 when it has none.
    int keyColumn_[7] = {-1, -1, -1, -1, -1, -1, -1};
    qint64 rows_ = 0;
    bool finished_ = false;
};
