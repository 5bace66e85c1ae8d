// Any text as the shipped dictionary: the reader must take it or refuse with
// a DbError; what it takes must hold what the dictionary tables and the
// structure builder rely on.
#include "framework/DictionaryText.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const DictionaryText dictionary = DictionaryText::parse(text, QStringLiteral("fuzz.txt"));
        require(dictionary.version >= 1);
        for (const DictionaryTable &table : dictionary.tables)
            checkTable(dictionary, table);
    } catch (const DbError &e) {
        require(e.message().startsWith(QLatin1String("fuzz.txt")));
    }
    return 0;
}
