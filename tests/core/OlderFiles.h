/*
 * Rewrites an SQLite table file in place to the shape an older program left. Each column whose
 * name ends in #k is dropped, and each index using such columns is rebuilt without them. It works
 * through the raw SQLite C calls and fails the calling test if no such column exists or the
 * rebuild fails.
 */
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

// What an older program left: the table file without its sort key columns,
// its indexes on the texts alone. Done with SQLite's own calls.
inline void stripSortKeys(const QString &path)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QStringList rebuild{QStringLiteral("BEGIN")};
    sqlite3_stmt *schema = nullptr;
    // Selects every schema entry whose SQL mentions #k, meaning the tables holding sort key
    // columns and the indexes that use them.
    sqlite3_prepare_v2(db, "SELECT m.type, m.name, m.sql FROM sqlite_master m WHERE m.sql LIKE '%#k%'", -1, &schema, nullptr);
    QStringList columns;
    QStringList indexes;
    while (sqlite3_step(schema) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(schema, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(schema, 1)));
        QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(schema, 2)));
        if (type == QLatin1String("index")) {
            rebuild << QStringLiteral("DROP INDEX \"%1\"").arg(name);
            // Strips each quoted #k column together with its following comma and space from the
            // CREATE INDEX text, leaving the text columns.
            indexes << sql.remove(QRegularExpression(QStringLiteral("\"[^\"]*#k\", ")));
        } else {
            const QRegularExpression key(QStringLiteral("\"([^\"]*#k)\""));
            for (auto it = key.globalMatch(sql); it.hasNext();)
                columns << QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(name, it.next().captured(1));
        }
    }
    sqlite3_finalize(schema);
    // Order matters: the indexes are dropped first because SQLite will not drop a column an index
    // uses. The columns go next, then the stripped indexes are recreated, all inside one
    // transaction.
    rebuild << columns << indexes << QStringLiteral("COMMIT");
    // An empty column list means the file had no sort keys to remove.
    QVERIFY(!columns.isEmpty());
    char *error = nullptr;
    const int rc = sqlite3_exec(db, rebuild.join(QLatin1Char(';')).toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}


