/*
 * Reads a table file's definition into FileColumns and answers column lookups and stored values
 * for statements written by hand. Names are lower-cased for the hash, and def() and col() give
 * back the file's own spelling. storedValue() runs the field codec, and it refuses a value the
 * codec rejects or a text longer than the field.
 */
#include "storage/FileColumns.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

FileColumns FileColumns::read(const QString &path, const QString &schema)
{
    const TableDef def = TableFile::readDefinition(path);
    FileColumns columns;
    // Only the table name is quoted. A schema goes before it as given, so schema t2 gives t2
    // followed by a dot and the quoted name.
    columns.sql = schema.isEmpty() ? SqlText::quote(def.name) : schema + QLatin1Char('.') + SqlText::quote(def.name);
    for (const FieldDef &f : def.fields)
        columns.fields.insert(f.name.toLower(), f);
    columns.keyed = def.sortKeys;
    return columns;
}

FieldDef FileColumns::def(const QString &name) const
{
    const auto it = fields.constFind(name.toLower());
    if (it == fields.constEnd())
        throw DbError(QStringLiteral("Campo %1 não existe em %2").arg(name, sql));
    return *it;
}

QString FileColumns::col(const QString &name) const { return SqlText::quote(def(name).name); }

QVariant FileColumns::storedValue(const FieldDef &column, const QVariant &value)
{
    const auto v = FieldCodec::toStorage(column, value);
    if (!v)
        throw DbError(QStringLiteral("Valor inválido para o campo %1: %2").arg(column.name, value.toString()));
    // The length counted is that of the value as given. A size of 0 or less is not checked.
    if (column.kind == FieldKind::Text && column.size > 0 && value.toString().size() > column.size)
        throw DbError(QStringLiteral("Valor longo demais para o campo %1 (%2 caracteres): %3")
                          .arg(column.name)
                          .arg(column.size)
                          .arg(value.toString()));
    return *v;
}

QString FileColumns::keyCol(const QString &name) const
{
    for (const QString &field : keyed)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return SqlText::quote(SortKey::column(field));
    return QString();
}
