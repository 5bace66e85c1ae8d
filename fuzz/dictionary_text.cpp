// Any text as the shipped dictionary: the reader must take it or refuse with
// a DbError; what it takes must hold what the dictionary tables and the
// structure builder rely on, and its tables must be ones SQLite can make as
// the table files make them.
#include "core/DictionaryText.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkTable(const DictionaryText &dictionary, const DictionaryTable &table)
{
    const QList<FieldDef> &fields = table.definition.fields;
    require(!fields.isEmpty());
    require(table.fieldDescriptions.size() == fields.size());
    require(table.tabStr == table.tabStr.toUpper() && dictionary.find(table.tabStr) == &table);
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef &field = fields[i];
        require(!field.name.isEmpty());
        require(field.kind != FieldKind::Text || (field.size >= 1 && field.size <= 255));
        // The file alone tells its structure: the declared type reads back as the field.
        const FieldDef back = FieldCodec::fromDeclared(field.name, FieldCodec::declaredType(field));
        require(back.kind == field.kind && (field.kind != FieldKind::Text || back.size == field.size));
        FieldKind kind;
        require(FieldKinds::fromWord(FieldKinds::word(field.kind), &kind) && kind == field.kind);
        for (int j = 0; j < i; ++j)
            require(fields[j].name.compare(field.name, Qt::CaseInsensitive) != 0);
    }
    int primaries = 0;
    for (const IndexDef &index : table.definition.indexes) {
        primaries += index.primary ? 1 : 0;
        require(!index.primary || index.unique);
        for (const QString &name : index.fields)
            require(std::any_of(fields.cbegin(), fields.cend(), [&](const FieldDef &f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; }));
    }
    require(primaries <= 1);
}

void exec(sqlite3 *db, const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    require(sqlite3_exec(db, utf8.constData(), nullptr, nullptr, nullptr) == SQLITE_OK);
}

// The statements of a new table file, run on a database in memory and undone.
void checkSchema(const DictionaryTable &table)
{
    static sqlite3 *db = [] {
        sqlite3 *made = nullptr;
        require(sqlite3_open(":memory:", &made) == SQLITE_OK);
        return made;
    }();
    const TableDef &def = table.definition;
    QStringList columns;
    for (const FieldDef &field : def.fields)
        columns << SqlText::quote(field.name) + QLatin1Char(' ') + FieldCodec::declaredType(field);
    exec(db, QStringLiteral("BEGIN"));
    exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(SqlText::quote(table.tabStr), columns.join(QLatin1String(", "))));
    for (IndexDef index : def.indexes) {
        require(!index.fields.isEmpty());
        index.name.clear(); // the structure builder makes files from the dictionary tables, where indexes have no name
        QStringList fields;
        for (const QString &name : index.fields)
            fields << SqlText::quote(name);
        exec(db, QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                     .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), SqlText::quote(TableFile::storedIndexName(table.tabStr, index)),
                          SqlText::quote(table.tabStr), fields.join(QLatin1String(", "))));
    }
    exec(db, QStringLiteral("ROLLBACK"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const DictionaryText dictionary = DictionaryText::parse(text, QStringLiteral("fuzz.txt"));
        require(dictionary.version >= 1);
        for (const DictionaryTable &table : dictionary.tables) {
            checkTable(dictionary, table);
            checkSchema(table);
        }
    } catch (const DbError &e) {
        require(e.message().startsWith(QLatin1String("fuzz.txt")));
    }
    return 0;
}
