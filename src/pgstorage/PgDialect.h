#pragma once

#include "storage/SqlDialect.h"

#include <functional>

class PgConnection;

// The local SQL for the server (see SqlStatement): a table reference names
// the table of its folder's schema ("dir\TBCLI.db" relative to the
// statement's folder; a full path below the data root), parameters become
// $1, $2... one per name without regard to case (parameters() lists each
// name once, in number order), logical constants TRUE/FALSE and extract()
// the server's own, as a whole number, and a double-quoted column after a
// table's alias (d."nom_cli#k") the column's name in the server's spelling,
// and each term of ORDER BY puts NULLs where SQLite does (the server puts
// them last going up); a sort key is ordered as coalesce(key, ''), see keyTerm.
class PgDialect : public SqlStatement
{
public:
    // The definition of (folder, table) as the server holds it (table in the
    // server's spelling: "tbcli"); throws DbError.
    using Definitions = std::function<TableDef(const QString &folder, const QString &table)>;

    // folder: the statement's folder below root, the data root as the program
    // knows it (for references by full path).
    // base: the folder the server keeps root's tables under (see PgEngine),
    // put before the folder of a reference by full path.
    PgDialect(const QString &sql, const QString &root, const QString &folder, Definitions definitions, const QString &base = {});
    // Reads the definitions from the server.
    PgDialect(const QString &sql, const QString &root, const QString &folder, PgConnection &db, const QString &base = {});

private:
    QString table(const QString &reference) override;
    QString parameter(const QString &name) override;
    QString logical(bool value) const override;
    QString extractStart(const QString &part) const override;
    QString quotedColumn(const QString &name) const override;
    QString nullsOrder(bool descending) const override;
    QString keyTerm(const QString &column) const override;

    QString root_;
    QString base_;
    QString folder_;
    Definitions definitions_;
    QStringList seen_;
};
