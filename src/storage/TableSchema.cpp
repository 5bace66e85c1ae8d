#include "storage/TableSchema.h"

#include "storage/DbError.h"
#include "storage/ForeignTableFile.h"
#include "storage/SqlConnection.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"

#include <QFileInfo>
#include <QSqlQuery>

using TableSchema::SchemaEntry;

namespace {

// Tables SQLite keeps in any file on its own (AUTOINCREMENT, ANALYZE).
bool isEngineTable(const SchemaEntry &entry)
{
    return entry.type == QLatin1String("table")
        && (entry.name == QLatin1String("sqlite_sequence") || entry.name.startsWith(QLatin1String("sqlite_stat")));
}

// The clauses of a CREATE TABLE that this program never writes and that
// would change what the table takes or gives: a check or a NOT NULL that
// refuses the program's rows, a default, a computed column, a collation, a
// link to another table. Words inside quotes (names, texts) do not count.
QStringList clausesNotOurs(const QString &createSql)
{
    static const QStringList words{QStringLiteral("CHECK"), QStringLiteral("DEFAULT"), QStringLiteral("AS"),
                                   QStringLiteral("COLLATE"), QStringLiteral("REFERENCES"), QStringLiteral("NOT")};
    QStringList found;
    QString word;
    QChar quote;
    const auto endWord = [&] {
        const QString upper = word.toUpper();
        if (words.contains(upper) && !found.contains(upper))
            found << upper;
        word.clear();
    };
    for (const QChar c : createSql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            endWord();
            quote = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            word += c;
        } else {
            endWord();
        }
    }
    endWord();
    return found;
}

} // namespace

namespace TableSchema {


QList<SchemaEntry> schemaOf(SqlConnection &db, const QString &schema)
{
    QSqlQuery query = db.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master ORDER BY rowid").arg(schema));
    db.run(query);
    QList<SchemaEntry> entries;
    while (query.next())
        entries.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(), query.value(3).toString()});
    return entries;
}

QStringList foreignIn(const QList<SchemaEntry> &entries, const QString &wanted, QString *own)
{
    own->clear();
    for (const SchemaEntry &entry : entries)
        if (entry.type == QLatin1String("table") && entry.name.compare(wanted, Qt::CaseInsensitive) == 0)
            *own = entry.name;
    // Without its table the rest does not matter.
    if (own->isEmpty())
        return {QStringLiteral("não contém a tabela %1").arg(wanted)};
    QStringList reasons;
    for (const SchemaEntry &entry : entries) {
        if (isEngineTable(entry))
            continue;
        if (entry.type == QLatin1String("table") && entry.name == *own) {
            // Its contents would come from elsewhere (a module's own storage).
            if (entry.sql.trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                reasons << QStringLiteral("contém a tabela %1 como tabela virtual").arg(entry.name);
            else if (const QStringList clauses = clausesNotOurs(entry.sql); !clauses.isEmpty())
                reasons << QStringLiteral("contém a tabela %1 com cláusulas que o programa não cria (%2)")
                               .arg(entry.name, clauses.join(QLatin1String(", ")));
            continue;
        }
        if (entry.type == QLatin1String("index") && entry.table == *own)
            continue;
        if (entry.type == QLatin1String("table"))
            reasons << QStringLiteral("contém também a tabela %1").arg(entry.name);
        else if (entry.type == QLatin1String("view"))
            reasons << QStringLiteral("contém também a visão %1").arg(entry.name);
        else if (entry.type == QLatin1String("trigger"))
            reasons << QStringLiteral("contém também o gatilho %1").arg(entry.name);
        else
            reasons << QStringLiteral("contém também %1 %2").arg(entry.type, entry.name);
    }
    return reasons;
}

const QString linkReason = QStringLiteral("é um atalho para outro arquivo");

QString ownTable(SqlConnection &db, const QString &schema, const QString &wanted)
{
    QString own;
    const QStringList reasons = foreignIn(schemaOf(db, schema), wanted, &own);
    if (!reasons.isEmpty())
        throw ForeignTableFile(db.path(), reasons.join(QLatin1String("; ")));
    return own;
}

} // namespace TableSchema

QStringList TableFile::foreignContent(const QString &filePath)
{
    if (StorageEngine::serverOf(QFileInfo(filePath).path()))
        return {}; // a schema's table is always its own: no file to mistake for it
    if (QFileInfo(filePath).isSymLink())
        return {TableSchema::linkReason};
    if (!QFileInfo(filePath).isFile())
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(filePath));
    recoverJournal(filePath);
    SqlConnection db(filePath, SqlConnection::Mode::ReadOnly);
    const QString file = QFileInfo(filePath).fileName();
    QString own;
    return TableSchema::foreignIn(TableSchema::schemaOf(db, QStringLiteral("main")),
                                  file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? file.chopped(3) : file, &own);
}
