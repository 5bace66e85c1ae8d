/*
 * Hosts the writers the crash benchmark kills. run parses KIND DIR SEED [ADDRESS], mounts DIR on
 * the server when ADDRESS is given, and hands off to insertStorm or restructureLoop. Both print
 * "ready", then write until killed, printing a line after each write that returned. clientRow
 * makes rows from a seeded generator. insertRows writes them through an SQL connection on the
 * folder engine; sessionRows writes them through one TableSession write transaction on a server,
 * and fill uses the same two paths to seed a table.
 */
#include "CrashChild.h"

#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SqlConnection.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

#include <QDate>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace CrashChild {

namespace {

const char *const cities[] = {"CURITIBA", "SAO PAULO", "MARINGA", "LONDRINA", "JOINVILLE", "SANTOS"};

// Values come in the order of clients' fields, and every caller pairs them with def.fields by
// position, so the two lists must change together. The draws follow a fixed order, so one seed
// always yields the same rows.
QVariantList clientRow(int code, QRandomGenerator &random)
{
    return {code,
            QStringLiteral("CLIENTE %1 %2").arg(code).arg(random.bounded(1000000)),
            QStringLiteral("RUA %1").arg(random.bounded(5000)),
            QStringLiteral("CENTRO"),
            QLatin1String(cities[random.bounded(int(std::size(cities)))]),
            QStringLiteral("PR"),
            QStringLiteral("%1-000").arg(80000 + random.bounded(9999)),
            QDate(1950 + random.bounded(60), 1 + random.bounded(12), 1 + random.bounded(28)),
            random.bounded(100000) / 100.0};
}

// The flush is needed because the parent reads the output of a process killed with SIGKILL. A line
// still sitting in the stdio buffer would be lost, so the parent would undercount the writes that
// returned.
void say(const char *what, long long n)
{
    std::printf("%s %lld\n", what, n);
    std::fflush(stdout);
}

// Each value passes through FieldCodec::toStorage for its field, and a value that fails to convert
// is stored as null. The caller owns the transaction; nothing is begun or committed here.
void insertRows(SqlConnection &db, const QString &table, int first, int last, QRandomGenerator &random)
{
    QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO \"%1\" (cod_cli, nom_cli, end_cli, bai_cli, cid_cli, Uf_cli, cep_cli, ani_cli, lim_cli) "
                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                      .arg(table));
    const TableDef def = clients(table, false);
    for (int code = first; code <= last; ++code) {
        const QVariantList row = clientRow(code, random);
        QVariantList stored;
        for (int i = 0; i < row.size(); ++i)
            stored << FieldCodec::toStorage(def.fields.at(i), row.at(i)).value_or(QVariant());
        db.run(insert, stored);
    }
}

// The same rows through the stores' write transaction (one transaction, as
// an import writes its rows): the server's form of insertRows.
void sessionRows(const QString &dir, const QString &table, int first, int last, QRandomGenerator &random)
{
    const TableDef def = clients(table, false);
    const std::unique_ptr<TableSession> session = TableSession::open(dir, {table});
    session->beginWrite();
    for (int code = first; code <= last; ++code) {
        const QVariantList row = clientRow(code, random);
        TableSession::Values values;
        for (int i = 0; i < row.size(); ++i)
            values.append({def.fields.at(i).name, row.at(i)});
        session->insert(table, values);
    }
    session->commit();
}

// A storm of client writes: single appends, edits, and batches of rows in
// one transaction through the engine's connection.
int insertStorm(const QString &dir, quint32 seed)
{
    QRandomGenerator random(seed);
    Table table;
    table.setDirectory(dir);
    table.setTableName(QStringLiteral("TbCli"));
    table.setIndexFieldNames(QStringLiteral("cod_cli"));
    table.open();
    table.last();
    // The next code follows the last record in cod_cli order, or is 1 on an empty table, so codes
    // keep rising when the storm resumes on a table that survived a kill.
    int next = table.isEmpty() ? 1 : int(table.asInt(QStringLiteral("cod_cli"))) + 1;
    long long added = 0;
    say("ready", 0);
    const TableDef def = clients(QStringLiteral("TbCli"), false);
    for (;;) {
        // A pick of 0–69 appends one row. A pick of 70–84 edits a random record, but only when the
        // table has rows. Every other pick, including an edit on an empty table, writes a batch of
        // 5 to 44 rows.
        const int pick = random.bounded(100);
        if (pick < 70) {
            table.append();
            const QVariantList row = clientRow(next++, random);
            for (int i = 0; i < row.size(); ++i)
                table.setValue(def.fields.at(i).name, row.at(i));
            table.post();
            // The count is printed only after post returned, so it is the number of rows the
            // parent expects to find.
            say("added", ++added);
        } else if (pick < 85 && !table.isEmpty()) {
            table.moveTo(random.bounded(table.recordCount()));
            table.edit();
            table.setValue(QStringLiteral("nom_cli"), QStringLiteral("ALTERADO %1").arg(random.bounded(1000000)));
            table.post();
        } else {
            const int count = 5 + random.bounded(40);
            if (StorageEngine::serverOf(dir)) {
                sessionRows(dir, QStringLiteral("TbCli"), next, next + count - 1, random);
            } else {
                SqlConnection db(table.filePath());
                db.begin();
                insertRows(db, QStringLiteral("TbCli"), next, next + count - 1, random);
                db.commit();
            }
            next += count;
            added += count;
            // The batch is announced only after its commit, as one jump in the running total.
            say("added", added);
            table.refresh();
        }
    }
}

// Restructures back and forth between the definitions with and without the note column.
int restructureLoop(const QString &dir)
{
    say("ready", 0);
    for (long long n = 1;; ++n) {
        const TableDef now = TableFile::readDefinition(dir, QStringLiteral("TbRes"));
        // The note is present when the current definition has more fields than the plain one, so
        // each pass flips it. For example, 10 fields against 9 restructures back to the 9-field
        // form.
        const bool hasNote = now.fields.size() > clients(QStringLiteral("TbRes"), false).fields.size();
        TableFile::restructure(dir, QStringLiteral("TbRes"), clients(QStringLiteral("TbRes"), !hasNote));
        say("restructured", n);
    }
}

} // namespace

TableDef clients(const QString &name, bool withNote)
{
    TableDef def;
    def.name = name;
    def.fields = {{"cod_cli", FieldKind::Integer}, {"nom_cli", FieldKind::Text, 60}, {"end_cli", FieldKind::Text, 60},
                  {"bai_cli", FieldKind::Text, 30}, {"cid_cli", FieldKind::Text, 30}, {"Uf_cli", FieldKind::Text, 2},
                  {"cep_cli", FieldKind::Text, 9}, {"ani_cli", FieldKind::Date}, {"lim_cli", FieldKind::Currency}};
    if (withNote)
        def.fields.append({"obs_cli", FieldKind::Text, 20});
    def.indexes = {{QString(), {"cod_cli"}, true, true}, {"ind_nome", {"nom_cli"}, false, false}};
    return def;
}

void fill(const QString &dir, const QString &name, int first, int last)
{
    if (StorageEngine::serverOf(dir)) {
        // The seed is derived from the range: fill(1, 100) seeds 1·7919+100 = 8019. The same range
        // therefore always gets the same rows on either engine.
        QRandomGenerator random(quint32(first * 7919 + last));
        sessionRows(dir, name, first, last, random);
        return;
    }
    QRandomGenerator random(quint32(first * 7919 + last));
    SqlConnection db(TableFile::path(dir, name));
    db.begin();
    // On the folder engine, the table name used in the SQL is taken from the file's base name.
    insertRows(db, QFileInfo(TableFile::path(dir, name)).completeBaseName(), first, last, random);
    db.commit();
}

// Exit code 2 means a wrong argument count or an unknown kind, and 1 means a DbError, which is
// printed to stderr. Otherwise the writers loop forever and never return.
int run(const QStringList &args)
{
    if (args.size() != 3 && args.size() != 4)
        return 2;
    const QString &kind = args.at(0);
    const QString &dir = args.at(1);
    const quint32 seed = args.at(2).toUInt();
    try {
        // On the server: its tables are the database's at that address.
        if (args.size() == 4)
            PgEngine::mount(dir, args.at(3));
        if (kind == QLatin1String("insert"))
            return insertStorm(dir, seed);
        if (kind == QLatin1String("restructure"))
            return restructureLoop(dir);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}

} // namespace CrashChild
