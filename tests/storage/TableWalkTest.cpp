/*
 * Tests how a Table reads records: a walk in name order across many pages while another connection
 * changes rows ahead of it, and values stored in forms the program does not write. The sql helper
 * plays that other computer. When the folder is served by a PgEngine it writes through a
 * PgConnection in the folder's schema, and otherwise it opens the table's SQLite file directly.
 * initTestCase builds TbNomes once in the shared temporary folder, and the tests read it
 * afterwards. Names come from nameOf: code 1 gives 7919 % 1009 = 856, so "NOME 0856", and code 2
 * gives "NOME 0703", so name order differs from code order.
 */
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>

// Reading the records themselves: many pages of them, what other computers
// write meanwhile, and every form a value may be stored in.
class TableWalkTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // The walk's checkpoints (records 300, 500, 801 and 901) all lie within this count.
    static constexpr int records = 1000;

    // Codes 1..records whose names order them otherwise than their rowids.
    static QString nameOf(qlonglong code) { return QStringLiteral("NOME %1").arg(code * 7919 % 1009, 4, 10, QLatin1Char('0')); }

    // Another computer: plain SQL on the file, or on the server in the
    // folder's schema.
    void sql(const QString &name, const QString &statements)
    {
        // Unqualified table names must resolve in the folder's own schema, hence the search_path
        // first. Statements then run one at a time, split on ';', with SkipEmptyParts dropping the
        // empty piece after a trailing semicolon.
        if (auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(dir.path()))) {
            PgConnection db(server->address());
            db.exec(QStringLiteral("SET search_path TO %1").arg(PgNames::schema(server->folderOf(dir.path()))));
            for (const QString &statement : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                db.exec(statement);
            return;
        }
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(TableFile::path(dir.path(), name)).constData(), &db), SQLITE_OK);
        char *error = nullptr;
        // The whole script, BEGIN to COMMIT, runs in one call.
        const int rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &error);
        // The message is copied before sqlite3_free releases it. The handle is closed before
        // QVERIFY2, because a failing check returns from the function.
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }

    QString insertName(qlonglong code, const QString &name)
    {
        // The name is written both to nom and to its sort-key column, because plain SQL leaves
        // that column for the writer to fill, and ind_nom needs it to order the record.
        return QStringLiteral("INSERT INTO TbNomes (cod, nom, \"%1\") VALUES (%2, '%3', '%3');").arg(SortKey::column("nom")).arg(code).arg(name);
    }

private slots:
    void initTestCase()
    {
        TableDef def;
        def.name = "TbNomes";
        def.fields = {{"cod", FieldKind::Integer}, {"nom", FieldKind::Text, 40}};
        def.indexes = {{QString(), {"cod"}, true, true}, {"ind_nom", {"nom"}, false, false}};
        TableFile::create(dir.path(), "TbNomes", def);
        QString fill = "BEGIN;";
        for (qlonglong code = 1; code <= records; ++code)
            fill += insertName(code, nameOf(code));
        // One transaction, so the 1000 inserts land together.
        sql("TbNomes", fill + "COMMIT;");
    }

    // Each place of a walk across many pages holds its own record; what
    // another computer changes ahead is read as it now stands, its deletion
    // reads empty, and its insertion joins at the next refresh, the cursor
    // staying on its record.
    void walksManyPagesWhileAnotherComputerWrites()
    {
        Table t;
        t.setDirectory(dir.path());
        t.setTableName("TbNomes");
        t.setIndexFieldNames("nom");
        t.open();
        QCOMPARE(t.recordCount(), records);
        QStringList names;
        qlonglong changed = 0, deleted = 0;
        for (t.first(); !t.eof(); t.next()) {
            // By record 300 only the first pages have been read, so the rows changed below lie in
            // pages still unread.
            if (t.recordNumber() == 300) {
                // Pages not read yet (those read are kept until a refresh).
                QList<qlonglong> byName;
                // This rebuilds the walk's name order to find the codes at 0-based places 800 and
                // 900, which recordNumber reports as 801 and 901.
                for (qlonglong code = 1; code <= records; ++code)
                    byName << code;
                std::sort(byName.begin(), byName.end(), [](qlonglong a, qlonglong b) { return nameOf(a) < nameOf(b); });
                changed = byName.at(800);
                deleted = byName.at(900);
                // Negating cod changes the row but not its name, so it keeps its place. The
                // insert's "AAA NOVO" sorts first, but it should join only at the next refresh.
                sql("TbNomes", QStringLiteral("UPDATE TbNomes SET cod = -cod WHERE cod = %1; DELETE FROM TbNomes WHERE cod = %2;")
                                   .arg(changed)
                                   .arg(deleted)
                               + insertName(records + 1, "AAA NOVO"));
            }
            const qlonglong code = t.asInt("cod");
            if (t.recordNumber() == 801) {
                // The changed row reads as it now stands.
                QCOMPARE(code, -changed);
            } else if (t.recordNumber() == 901) {
                // The deleted row's place reads with every field null, and it is left out of
                // names.
                QVERIFY(t.isNull("cod") && t.isNull("nom"));
                continue;
            } else {
                QCOMPARE(t.asString("nom"), nameOf(code));
            }
            names << t.asString("nom");
        }
        // 1000 places walked, less the deleted one, gives 999 names.
        QCOMPARE(names.size(), records - 1);
        QStringList sorted = names;
        sorted.sort();
        // The walk followed name order.
        QCOMPARE(names, sorted);

        // moveTo counts from 0, so this is record 501. After the refresh there is one row more and
        // one fewer, so the count stays 1000. "AAA NOVO" now precedes this record and the deleted
        // row followed it, so the record becomes 502.
        t.moveTo(500);
        const qlonglong here = t.asInt("cod");
        t.refresh();
        QCOMPARE(t.recordCount(), records);
        QCOMPARE(t.asInt("cod"), here);
        QCOMPARE(t.recordNumber(), 502); // a name came before it; the one that went was after it
        t.first();
        QCOMPARE(t.asString("nom"), QStringLiteral("AAA NOVO"));
    }

    // A value stored in another form than the program writes (by another
    // tool, or an older file) reads as its field's codec makes it.
    void storedFormsReadAsTheCodecReadsThem()
    {
        // Literals such as x'41c3a7' in a Text field need SQLite's loose column typing.
        REMETIX_FILES_ONLY("forms only a SQLite column takes");
        TableDef def;
        def.name = "TbFormas";
        def.fields = {{"dat", FieldKind::Date}, {"hor", FieldKind::Time}, {"mom", FieldKind::Timestamp}, {"num", FieldKind::Integer},
                      {"val", FieldKind::Currency}, {"sim", FieldKind::Logical}, {"txt", FieldKind::Text, 20}, {"dad", FieldKind::Blob}};
        TableFile::create(dir.path(), "TbFormas", def);
        const QList<std::pair<QString, QString>> cases = {
            {"dat", "'1980-05-10'"}, {"dat", "'2024-02-29'"}, {"dat", "'1980-02-30'"}, {"dat", "'1980-5-10'"}, {"dat", "'1980/05/10'"},
            {"dat", "'0000-01-01'"}, {"dat", "'1980-05-10 08:00:00'"}, {"dat", "19800510"}, {"dat", "''"},
            {"hor", "'08:30:15'"}, {"hor", "'23:59:59'"}, {"hor", "'25:00:00'"}, {"hor", "'8:30:00'"}, {"hor", "'08:30'"},
            {"mom", "'2024-01-02 03:04:05'"}, {"mom", "'2024-01-02'"},
            {"num", "12"}, {"num", "'abc'"}, {"num", "2.5"},
            {"val", "3"}, {"val", "1234.5"}, {"val", "'x'"},
            {"sim", "1"}, {"sim", "0"}, {"sim", "2.5"}, {"sim", "'sim'"},
            {"txt", "'AÇÃO'"}, {"txt", "'ANTONIO DA CONCEIÇÃO'"}, {"txt", "123"}, {"txt", "x'41c3a7'"},
            {"dad", "x'00ff'"}, {"dad", "'texto'"}, {"dad", "7"},
        };
        // Each case is its own row in an empty table, so case i gets rowid i + 1.
        QString fill = "BEGIN;";
        for (const auto &[field, literal] : cases)
            fill += QStringLiteral("INSERT INTO TbFormas (%1) VALUES (%2);").arg(field, literal);
        sql("TbFormas", fill + "COMMIT;");

        // What the file holds, as a generic SQL reader hands it over.
        QList<QVariant> stored;
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(TableFile::path(dir.path(), "TbFormas")).constData(), &db);
        for (const auto &[field, literal] : cases) {
            sqlite3_stmt *read = nullptr;
            // stored.size() + 1 is the rowid of the case being read.
            sqlite3_prepare_v2(db, QStringLiteral("SELECT %1 FROM TbFormas WHERE rowid = %2").arg(field).arg(stored.size() + 1).toUtf8().constData(), -1,
                               &read, nullptr);
            QCOMPARE(sqlite3_step(read), SQLITE_ROW);
            // The value is kept in whichever storage class SQLite holds it: integer, float or
            // blob, and text for anything else.
            switch (sqlite3_column_type(read, 0)) {
            case SQLITE_INTEGER: stored << qlonglong(sqlite3_column_int64(read, 0)); break;
            case SQLITE_FLOAT: stored << sqlite3_column_double(read, 0); break;
            case SQLITE_BLOB:
                stored << QByteArray(static_cast<const char *>(sqlite3_column_blob(read, 0)), sqlite3_column_bytes(read, 0));
                break;
            default: stored << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 0)));
            }
            sqlite3_finalize(read);
        }
        sqlite3_close(db);

        Table t;
        t.setDirectory(dir.path());
        t.setTableName("TbFormas");
        t.open();
        QCOMPARE(t.recordCount(), int(cases.size()));
        for (int i = 0; i < cases.size(); ++i) {
            t.moveTo(i);
            const QString &field = cases.at(i).first;
            // The expectation is the codec applied to the raw stored value, so the test checks
            // that Table goes through the codec rather than fixing each result.
            const QVariant expected = FieldCodec::fromStorage(def.fields.at(t.fieldIndex(field)).kind, stored.at(i));
            const QVariant actual = t.value(field);
            const QByteArray what = (field + " = " + cases.at(i).second).toUtf8();
            // The types are compared too, because QVariant equality alone can convert one type to
            // another before comparing.
            QVERIFY2(actual.typeId() == expected.typeId() && actual == expected, what.constData());
            // The by-row read must give the same value as the cursor read.
            QVERIFY2(t.valueAt(i, t.fieldIndex(field)) == expected, what.constData());
        }
        t.moveTo(0);
        // Case 0 is '1980-05-10'.
        QCOMPARE(t.asDate("dat"), QDate(1980, 5, 10));
        t.moveTo(9);
        // Cases 0 to 8 are dates, so case 9 is '08:30:15'.
        QCOMPARE(t.value("hor").toTime(), QTime(8, 30, 15));
    }
};

REMETIX_TEST(TableWalkTest)
#include "TableWalkTest.moc"
