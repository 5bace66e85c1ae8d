/*
 * Maps the postal entry's seven members onto the columns of a table definition by case-insensitive
 * name, then streams entries into a TableReplacement. The constructor fixes the mapping and starts
 * the replacement. add fills one reused row per entry, and finish hands the work over to the
 * replacement.
 */
#include "postal/CepTableWriter.h"

#include "storage/DbError.h"
#include "storage/TableSession.h"

namespace {

const char *const kMembers[] = {"cep", "uf", "cid", "desc", "titulo", "tipo", "bai"};

const QString &member(const PostalEntry &e, int i)
{
    const QString *all[] = {&e.cep, &e.uf, &e.cid, &e.desc, &e.titulo, &e.tipo, &e.bai};
    return *all[i];
}

} // namespace

CepTableWriter::CepTableWriter(const QString &tabelasDir, const TableDef &definition)
{
    fieldCount_ = int(definition.fields.size());
    for (int c = 0; c < fieldCount_; ++c) {
        const FieldDef &f = definition.fields.at(c);
        for (int m = 0; m < 7; ++m)
            if (f.name.compare(QLatin1String(kMembers[m]), Qt::CaseInsensitive) == 0) {
                column_[m] = c;
                // Only text columns get a cut length; a size of 0 stores the value uncut.
                size_[m] = f.kind == FieldKind::Text ? f.size : 0;
            }
    }
    // The code column is the one member the table cannot lack, and this check comes before the
    // replacement is started.
    if (column_[0] < 0)
        throw DbError(QStringLiteral("A definição da tabela de CEP não tem o campo cep"));
    table_ = TableReplacement::start(tabelasDir, PostalLookup::tableName(), definition);
}

CepTableWriter::~CepTableWriter() = default;

QString CepTableWriter::scratchName() const { return table_->scratchName(); }

void CepTableWriter::add(const PostalEntry &entry)
{
    // One list for every row: a million rows make no million allocations.
    if (row_.size() != fieldCount_)
        row_ = QVariantList(fieldCount_);
    for (int m = 0; m < 7; ++m) {
        if (column_[m] < 0)
            continue;
        const QString &value = member(entry, m);
        if (value.isEmpty())
            row_[column_[m]].clear();
        else
            row_[column_[m]].setValue(size_[m] > 0 && value.size() > size_[m] ? value.left(size_[m]) : value);
    }
    table_->add(row_);
    ++rows_;
}

void CepTableWriter::finish() { table_->finish(); }
