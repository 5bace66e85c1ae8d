/*
 * Inspects and seeds a server installation's database: count() asks pg_tables for tables outside
 * the system schemas, and makeSystemTable() copies the dictionary's TBSTR definition under the
 * name TbStr and creates it through a PgEngine on address.
 */
#include "testsupport/ServerTables.h"

#include "core/DictionaryText.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"

#include <QTemporaryDir>

int ServerTables::count(const QString &address)
{
    return PgConnection(address)
        .exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema')"))
        .value(0, 0)
        .toInt();
}

void ServerTables::makeSystemTable(const QString &address)
{
    const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
    TableDef def = dictionary.find(QStringLiteral("TBSTR"))->definition;
    def.name = QStringLiteral("TbStr");
    // A throw-away folder only gives the engine a root; the table itself goes into the database at
    // address.
    QTemporaryDir anywhere;
    PgEngine(anywhere.path(), address).create(anywhere.path() + QStringLiteral("/Tabelas"), QStringLiteral("TbStr"), def);
}
