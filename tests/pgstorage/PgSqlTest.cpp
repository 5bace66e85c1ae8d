/*
 * A table-driven check of PgSql::fromSqlite: each row pairs a statement in SQLite's form with the
 * text the server must get, compared whole.
 */
#include "pgstorage/PgSql.h"
#include "testsupport/TestMain.h"

#include <QTest>

// The cursor's and stores' statements as the server reads them.
class PgSqlTest : public QObject
{
    Q_OBJECT
private slots:
    void statementsBecomeTheServers_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("server");
        // The ? marks become $1, $2 in the order they appear, quoted names are lower-cased and the
        // unquoted rowid is left as written.
        QTest::newRow("marks in order") << "SELECT rowid FROM \"TbCli\" WHERE \"Nom_Cli\" >= ? AND \"cod_cli\" < ?"
                                        << "SELECT rowid FROM \"tbcli\" WHERE \"nom_cli\" >= $1 AND \"cod_cli\" < $2";
        // A ? and quotes inside a string literal stay as they are, and a doubled quote inside a
        // quoted name survives lower-casing.
        QTest::newRow("literals kept") << "SELECT 'Ab?''\"C' FROM \"T\"\"x\" WHERE a LIKE ? ESCAPE '\\'"
                                       << "SELECT 'Ab?''\"C' FROM \"t\"\"x\" WHERE a LIKE $1 ESCAPE '\\'";
        QTest::newRow("key column") << "ORDER BY \"Nom_Cli#k\", \"Nom_Cli\", rowid" << "ORDER BY \"nom_cli#k\", \"nom_cli\", rowid";
        // The leading + before each ORDER BY term is removed.
        QTest::newRow("order hint dropped") << "ORDER BY +\"Nom_Cli\", +rowid" << "ORDER BY \"nom_cli\", rowid";
        // ifnull becomes coalesce and the + between terms stays; max, being unquoted, is left
        // alone.
        QTest::newRow("addition kept") << "SELECT ifnull(max(\"Cod\"), 0) + 1 FROM \"T\"" << "SELECT coalesce(max(\"cod\"), 0) + 1 FROM \"t\"";
        // Only the whole word ifnull is replaced, not ifnull inside a longer word.
        QTest::newRow("word containing ifnull") << "SELECT myifnull(x)" << "SELECT myifnull(x)";
    }
    void statementsBecomeTheServers()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, server);
        QCOMPARE(PgSql::fromSqlite(sqlite), server);
    }
};

REMETIX_TEST(PgSqlTest)
#include "PgSqlTest.moc"
