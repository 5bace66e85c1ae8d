#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace FieldTitles {
struct Titles;
}

// Which client field each column of a spreadsheet file fills. An office's
// list names its columns its own way ("Nome", "Endereço", "CEP"), so a
// column is matched to a field by the field's name or its title without
// regard to case, accents or the blanks around it; the person (or a mapping
// saved by name) may say otherwise, or leave a column out.
//
// A saved mapping is a small UTF-8 text file "NOME.map", one "coluna=campo"
// line per column (an empty field: left out; lines starting with "#" are
// comments, a column whose name starts with "#" is written "\#..."), kept in the folder "Mapeamentos" of the company's directory or
// of the global tables. A text file and not a table: it is written by hand
// for a nightly import as readily as from the window, it travels with the
// company's folder in a backup, and reading it takes no lock. It is written
// under a scratch name and put in place whole; read, it is hostile input:
// bounded in size, every field checked against the client's fields.
namespace ImportMapping {

struct Mapping
{
    // The file's column names (trimmed) with the field each fills; an empty
    // field leaves the column out.
    QList<QPair<QString, QString>> columns;

    // The entry for a column (matched as the automatic match compares
    // names); null when the mapping does not name it.
    const QPair<QString, QString> *entry(const QString &column) const;
};

// The client field a column name stands for: a field's name, its title,
// or, for the user fields C01_cli..C10_cli, the company's title; empty when
// none. The names win over the titles, the register's titles over the
// company's.
QString match(const QString &column, const FieldTitles::Titles &titles);

struct Resolved
{
    QStringList fields; // per header column: the field, or empty (left out)
    QString unknown;    // the first column that matched nothing or a field an earlier column took
};
// Each header column's field: the mapping's where it names the column, else
// the automatic match.
Resolved resolve(const QStringList &header, const Mapping *mapping, const FieldTitles::Titles &titles);

// The first rows of a file as the import reads them: the separator, whether
// it is UTF-8 (else code page 1252), the header and up to rows data rows.
struct Head
{
    bool read = false; // false: error says why
    QString error;
    char separator = ';';
    bool utf8 = true;
    QStringList header;
    QList<QStringList> rows;
};
Head readHead(const QString &path, int rows);

// The folder of the saved mappings in a company's directory or the global
// tables' directory.
QString folder(const QString &dir);
// A name a mapping may be saved under: 1 to 40 letters, digits, blanks, "-"
// and "_", not starting or ending with a blank.
bool validName(const QString &name);
// The mappings saved in dir's folder, by name.
QStringList names(const QString &dir);
// The file of a saved mapping: the company's first, then the global one;
// empty when neither exists (or the name is not valid).
QString find(const QString &companyDir, const QString &globalDir, const QString &name);

// A mapping file; nullopt with error (in Portuguese) when it cannot be read
// or is not a mapping.
std::optional<Mapping> load(const QString &path, QString *error);
// Writes the mapping as name in dir's folder, replacing one of that name
// whole; false with error.
bool save(const QString &dir, const QString &name, const Mapping &mapping, QString *error);

} // namespace ImportMapping
