/*
 * Turns folder paths and table and field names into the server's schema, table and column names,
 * throwing DbError for a path above the root, an empty table name or a result over 63 UTF-8 bytes.
 */
#include "pgstorage/PgNames.h"

#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"

#include <QRegularExpression>

namespace PgNames {

namespace {

// The server keeps at most 63 bytes of a name and cuts the rest silently.
QString checked(const QString &name, const QString &from)
{
    // Counted in UTF-8 bytes, so a name with accented letters reaches the limit in fewer
    // characters.
    if (name.toUtf8().size() > 63)
        throw DbError(QStringLiteral("Nome longo demais para o servidor: %1").arg(from));
    return name;
}

} // namespace

QString schema(const QString &folder)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts;
    // Both separators split and empty parts are skipped, so "Tabelas//001/" and "Tabelas\001" give
    // the same schema as "Tabelas/001".
    for (const QString &part : folder.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            throw DbError(QStringLiteral("Pasta fora da raiz de dados: %1").arg(folder));
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty())
        return QStringLiteral("public");
    // Example: "Tabelas/001" joins as "Tabelas_001" and ends as "tabelas_001"; any character left
    // outside a-z, digits and "_" becomes "_".
    QString name = SortKey::of(parts.join(QLatin1Char('_'))).toLower();
    for (QChar &c : name)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_')))
            c = QLatin1Char('_');
    return checked(name, folder);
}

QString table(const QString &name)
{
    QString bare = name.trimmed();
    if (bare.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        bare.chop(3);
    // A reference of only ".db" or blanks leaves nothing to name.
    if (bare.isEmpty())
        throw DbError(QStringLiteral("Nome de tabela vazio"));
    return checked(bare.toLower(), name);
}

QString column(const QString &field)
{
    return checked(field.toLower(), field);
}

QString qualified(const QString &folder, const QString &name)
{
    return SqlText::quote(schema(folder)) + QLatin1Char('.') + SqlText::quote(table(name));
}

} // namespace PgNames
