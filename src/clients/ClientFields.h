#pragma once

#include <QString>

// The client's own fields, described once: the table that keeps each one,
// the kind of value it holds as typed, the most characters a box accepts,
// the mask it is entered through and the case of its letters. The register's
// boxes, the import's column names and the record's checks all read this
// table; fields kept only for sibling programs are not in it.
namespace ClientFields {

enum class Table { Cli, Cli2 };

enum class Kind {
    Text,    // free text
    Code,    // cod_cli: a whole number from 1, at most 8 digits
    Integer, // a code of another table (0: none)
    Number,  // Brazilian decimal text ("1.234,56"), two decimals
    Date,    // "dd/mm/yyyy", a real calendar date
    Flag,    // "S" or "N"
    Memo,    // several lines, no length limit
};

enum class Mask { None, Cnpj, Cpf, Cep };

enum class Letters { AsTyped, Upper, Lower };

struct Field
{
    const char *name;  // the column, spelled as the table spells it
    Table table;
    Kind kind;
    int length;        // the most characters typed; 0: the mask's or none
    Mask mask;
    Letters letters;
    const char *title; // the caption the register's grid and listing use
};

// In the register's order: TbCli's own fields, then TbCli2's.
const Field *begin();
const Field *end();
// By name without regard to case; null when it is not a client field.
const Field *find(const QString &name);

// The complete address kept in edr_cli: the street, then a space and the
// number when there is one, then a comma and the complement when there is
// one ("RUA A 10,AP 2").
QString completeAddress(const QString &street, const QString &number, const QString &complement);

} // namespace ClientFields
