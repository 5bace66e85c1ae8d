#pragma once

#include "postal/PostalEntry.h"
#include "storage/TableDef.h"

#include <QVariantList>

#include <memory>

class TableReplacement;

// Builds a new postal table "Cep" for a tables directory as a replacement of
// the one in use (see TableReplacement): the old table stays whole and
// usable until the new one is complete, and a run that fails or is killed
// leaves it as it was. One writer at a time per directory.
class CepTableWriter
{
public:
    // Throws DbError when another writer is at work or the table cannot be made.
    CepTableWriter(const QString &tabelasDir, const TableDef &definition);
    ~CepTableWriter();
    CepTableWriter(const CepTableWriter &) = delete;
    CepTableWriter &operator=(const CepTableWriter &) = delete;

    // Texts are cut to their columns; empty ones stored as empty (NULL).
    void add(const PostalEntry &entry);
    qint64 rows() const { return rows_; }
    // Indexes, everything stored, then the new table in place of the old.
    void finish();

    QString scratchName() const;

private:
    std::unique_ptr<TableReplacement> table_;
    int fieldCount_ = 0;
    // Field of each PostalEntry member (cep, uf, cid, desc, titulo, tipo,
    // bai) in the definition, with its size; -1 when the table lacks it.
    int column_[7] = {-1, -1, -1, -1, -1, -1, -1};
    int size_[7] = {};
    qint64 rows_ = 0;
    QVariantList row_;
};
