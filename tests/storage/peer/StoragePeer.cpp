// The second process of the storage tests. Usage:
//   storage-peer hold DIR TABLE COD   edit the client COD, print "LOCKED", wait to be killed
//   storage-peer try  DIR TABLE COD   try to edit COD, print "OK" or "REFUSED"
//   storage-peer read DIR TABLE COD   print nom_cli of COD, or "MISSING"
//   storage-peer busy DIR TABLE 0     hold the whole file in a write transaction, print "BUSY", wait
//   storage-peer crash DIR TABLE N    open the table, write N empty rows in one transaction
//                                     (spilling them into the file itself), print "WRITING", wait
//   storage-peer late DIR TABLE COD   open the client table, print "OPEN", and after a line on
//                                     input append client COD named "DEPOIS", print "POSTED"
//   storage-peer restructure DIR TABLE STOP
//                                     restructure the client table (one field and one index
//                                     more) and stop, print "STOPPED", wait: STOP "commit" stops
//                                     at the commit, a number N at the Nth progress call
//   storage-peer keys DIR TABLE STOP  restructure a client table made without sort keys to the
//                                     client definition (its keys added and filled in place),
//                                     stopping like restructure
//   storage-peer create DIR TABLE 0   create the client table, stop at the commit like above
//   storage-peer number DIR TABLE N   append N records to a table whose first field
//                                     is numbered by the table, print "NUMBERED"
// Waiting means until killed, or until the test closes our input. With
// REMETIX_TEST_SERVER set, the tables live on that server (mounted on "/").
#include "StorageFixture.h"

#include "pgstorage/PgEngine.h"

#include "storage/DbError.h"
#include "storage/RecordLockedError.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void waitForEnd()
{
    while (std::getchar() != EOF) {
    }
}

// Where an engine callback stops the process for the test to kill it.
int stopAtProgressCall = 0;

[[noreturn]] void stopHere()
{
    say(QStringLiteral("STOPPED"));
    waitForEnd();
    std::_Exit(0);
}

int stopAtCommit(void *)
{
    stopHere();
}

int countProgress(void *)
{
    if (--stopAtProgressCall == 0)
        stopHere();
    return 0;
}

// Runs on every connection this process opens: a tiny page cache, so a long
// transaction writes into the file before it commits, and the stop point.
int onOpen(sqlite3 *db, const char **, const void *)
{
    sqlite3_exec(db, "PRAGMA cache_size=2; PRAGMA cache_spill=2", nullptr, nullptr, nullptr);
    if (stopAtProgressCall > 0)
        sqlite3_progress_handler(db, 100, countProgress, nullptr);
    else
        sqlite3_commit_hook(db, stopAtCommit, nullptr);
    return SQLITE_OK;
}

void stopInsideEngine(const QString &where)
{
    stopAtProgressCall = where == QLatin1String("commit") ? 0 : where.toInt();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(onOpen));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString command = args.at(1);
    const QString dir = args.at(2);
    const QString name = args.at(3);
    try {
        if (const QByteArray server = qgetenv("REMETIX_TEST_SERVER"); !server.isEmpty())
            PgEngine::mount(QStringLiteral("/"), QString::fromUtf8(server));
        if (command == QLatin1String("busy")) {
            SqlConnection db(TableFile::path(dir, name));
            db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            say(QStringLiteral("BUSY"));
            waitForEnd();
            return 0;
        }
        if (command == QLatin1String("restructure")) {
            TableDef wider = TableFile::readDefinition(dir, name);
            wider.fields.append({QStringLiteral("novo_cli"), FieldKind::Text, 10});
            wider.indexes.append({QStringLiteral("ind_cidade"), {QStringLiteral("cid_cli")}, false, false});
            stopInsideEngine(args.at(4));
            TableFile::restructure(dir, name, wider);
            say(QStringLiteral("DONE"));
            return 0;
        }
        if (command == QLatin1String("keys")) {
            stopInsideEngine(args.at(4));
            TableFile::restructure(dir, name, StorageFixture::clientDef());
            say(QStringLiteral("DONE"));
            return 0;
        }
        if (command == QLatin1String("create")) {
            stopInsideEngine(QStringLiteral("commit"));
            TableFile::create(dir, name, StorageFixture::clientDef());
            say(QStringLiteral("DONE"));
            return 0;
        }
        Table table;
        table.setDirectory(dir);
        table.setTableName(name);
        table.open();
        if (command == QLatin1String("crash")) {
            SqlConnection db(table.filePath());
            db.exec(QStringLiteral("PRAGMA cache_size=2"));
            db.exec(QStringLiteral("PRAGMA cache_spill=2"));
            db.begin();
            QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(name));
            for (int i = args.at(4).toInt(); i > 0; --i)
                db.run(insert);
            say(QStringLiteral("WRITING"));
            waitForEnd();
            return 0;
        }
        if (command == QLatin1String("late")) {
            say(QStringLiteral("OPEN"));
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 3;
            table.append();
            table.setValue(QStringLiteral("cod_cli"), args.at(4).toLongLong());
            table.setValue(QStringLiteral("nom_cli"), QStringLiteral("DEPOIS"));
            table.post();
            say(QStringLiteral("POSTED"));
            return 0;
        }
        if (command == QLatin1String("number")) {
            for (int i = args.at(4).toInt(); i > 0; --i) {
                table.append();
                table.setValue(table.fieldDefs().at(1).name, QStringLiteral("P%1").arg(QCoreApplication::applicationPid()));
                table.post();
            }
            say(QStringLiteral("NUMBERED"));
            return 0;
        }
        if (command == QLatin1String("names")) {
            // "code=name;code=name": saved one by one, as another computer would.
            for (const QString &pair : args.at(4).split(QLatin1Char(';'))) {
                table.append();
                table.setValue(QStringLiteral("cod_cli"), pair.section(QLatin1Char('='), 0, 0).toLongLong());
                table.setValue(QStringLiteral("nom_cli"), pair.section(QLatin1Char('='), 1));
                table.post();
            }
            say(QStringLiteral("SAVED"));
            return 0;
        }
        const bool found = table.locate(QStringLiteral("cod_cli"), {args.at(4).toLongLong()});
        if (command == QLatin1String("read")) {
            say(found ? table.asString(QStringLiteral("nom_cli")) : QStringLiteral("MISSING"));
            return 0;
        }
        if (!found)
            return 3;
        try {
            table.edit();
        } catch (const RecordLockedError &) {
            say(QStringLiteral("REFUSED"));
            return 0;
        }
        if (command == QLatin1String("try")) {
            say(QStringLiteral("OK"));
            return 0;
        }
        say(QStringLiteral("LOCKED"));
        waitForEnd();
        return 0;
    } catch (const DbError &error) {
        std::fputs(error.what(), stderr);
        return 1;
    }
}
