#pragma once

#include <QString>

#include <optional>

class Table;

// One row of the national postal table "Cep.db": a postal code with its
// state, city, street (description, title, type) and district.
struct PostalEntry
{
    QString cep;
    QString uf;
    QString cid;
    QString desc;
    QString titulo;
    QString tipo;
    QString bai;
};

namespace PostalCode {
// "01310100", "01310-100" or "01.310-100" as the records keep it,
// "01310-100"; empty when the text is not eight digits.
QString formatted(const QString &text);
} // namespace PostalCode

namespace PostalLookup {
// The table's name in the global tables directory.
inline QString tableName() { return QStringLiteral("Cep"); }
bool available(const QString &tabelasDir);
// The cursor's current row.
PostalEntry current(const Table &table);
// The first entry of cep (in any of the forms formatted() takes); none when
// the code is malformed, unknown or the installation has no postal table.
// Engine failures throw DbError.
std::optional<PostalEntry> find(const QString &tabelasDir, const QString &cep);
} // namespace PostalLookup
