/*
 * Reads the program's dictionary text into a DictionaryText, and converts field and index kinds to
 * and from the words stored in that text and in TbStrD. parse goes line by line: "version" sets
 * the number, "table" opens a table, "field" and "index" add to the open table, and "end" closes
 * it. Blank lines and lines starting with "#" are skipped. Each broken rule throws DbError naming
 * the source, the 1-based line number and the line's text. load reads a file as UTF-8 and hands it
 * to parse.
 */
#include "core/DictionaryText.h"

#include "storage/DbError.h"

#include <QFile>

#include <array>

namespace FieldKinds {

namespace {
struct Word
{
    FieldKind kind;
    const char *word;
};
// Each kind has one lowercase word; a kind not listed gets an empty word from word.
constexpr std::array<Word, 11> kWords{{
    {FieldKind::Text, "text"}, {FieldKind::Integer, "integer"}, {FieldKind::AutoInc, "autoinc"},
    {FieldKind::Number, "number"}, {FieldKind::Currency, "currency"}, {FieldKind::Date, "date"},
    {FieldKind::Time, "time"}, {FieldKind::Timestamp, "timestamp"}, {FieldKind::Memo, "memo"},
    {FieldKind::Logical, "logical"}, {FieldKind::Blob, "blob"},
}};
} // namespace

QString word(FieldKind kind)
{
    for (const Word &w : kWords)
        if (w.kind == kind)
            return QString::fromLatin1(w.word);
    return {};
}

// Matching ignores case, so "TEXT" and "Text" both give FieldKind::Text. When nothing matches,
// *kind is left as it was.
bool fromWord(const QString &text, FieldKind *kind)
{
    for (const Word &w : kWords)
        if (text.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0) {
            *kind = w.kind;
            return true;
        }
    return false;
}

} // namespace FieldKinds

namespace IndexKinds {

QVariant word(const IndexDef &index)
{
    // Primary is checked first, so a primary index, though unique too, is marked "P". A plain
    // index gives a null value.
    if (index.primary)
        return QStringLiteral("P");
    if (index.unique)
        return QStringLiteral("U");
    if (index.code)
        return QStringLiteral("C");
    return {};
}

void fromWord(const QString &text, IndexDef *index)
{
    const QString w = text.trimmed().toUpper();
    // Primary implies unique. Any word but "P", "U" or "C", blank included, gives a plain index.
    index->primary = w == QLatin1String("P");
    index->unique = index->primary || w == QLatin1String("U");
    index->code = w == QLatin1String("C");
}

} // namespace IndexKinds

namespace {

// Splits a line into words, a double-quoted text counting as one word.
QStringList words(const QString &line, bool *ok)
{
    QStringList out;
    QString current;
    bool quoted = false;
    bool inWord = false;
    // A quote ends a word whether it opens or closes. `field Nome text 40 "Nome do cliente"` gives
    // five words, `ab"c d"` gives "ab" and "c d", and `""` gives one empty word.
    for (QChar c : line) {
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
                out << current;
                current.clear();
                inWord = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            if (inWord) {
                out << current;
                current.clear();
            }
            quoted = true;
        } else if (c.isSpace()) {
            if (inWord)
                out << current;
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    // A quote left open fails the line through *ok, and its text is dropped.
    if (inWord)
        out << current;
    *ok = !quoted;
    return out;
}

// Table and field names become file and column names: letters, digits and "_" only.
bool isName(const QString &name)
{
    // isLetterOrNumber also accepts letters beyond ASCII, such as "ç". An empty name is refused.
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    return !name.isEmpty();
}

} // namespace

const DictionaryTable *DictionaryText::find(const QString &tabStr) const
{
    for (const DictionaryTable &table : tables)
        if (table.tabStr.compare(tabStr, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

DictionaryText DictionaryText::parse(const QString &text, const QString &sourceName)
{
    DictionaryText dictionary;
    // open points into dictionary.tables. A table is appended only while open is null, so no
    // append can move the record it points to.
    DictionaryTable *open = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also drops the "\r" of CRLF line ends.
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto fail = [&](const QString &why) {
            throw DbError(QStringLiteral("%1, linha %2: %3\r\n%4").arg(sourceName).arg(n + 1).arg(why, line));
        };
        bool ok = false;
        const QStringList w = words(line, &ok);
        if (!ok)
            fail(QStringLiteral("aspas sem fechamento"));
        const QString verb = w[0].toLower();
        if (verb == QLatin1String("version")) {
            // A later "version" line replaces an earlier one. The number must be a whole number of
            // at least 1.
            if (w.size() != 2 || (dictionary.version = w[1].toInt(&ok), !ok) || dictionary.version < 1)
                fail(QStringLiteral("versão inválida"));
        } else if (verb == QLatin1String("table")) {
            if (open)
                fail(QStringLiteral("tabela anterior sem \"end\""));
            if (w.size() != 4)
                fail(QStringLiteral("esperado: table NOME APLICACAO \"descrição\""));
            // Names beginning with "sqlite_" are reserved by SQLite for its own tables.
            if (!isName(w[1]) || w[1].startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                fail(QStringLiteral("nome de tabela inválido"));
            // Also upper-cased, as it is kept: "ß" becomes "SS".
            if (dictionary.find(w[1]) || dictionary.find(w[1].toUpper()))
                fail(QStringLiteral("tabela repetida"));
            DictionaryTable table;
            table.tabStr = w[1].toUpper();
            table.application = w[2].toUpper();
            table.description = w[3];
            table.definition.name = w[1];
            dictionary.tables.append(table);
            open = &dictionary.tables.last();
        } else if (verb == QLatin1String("field")) {
            if (!open)
                fail(QStringLiteral("campo fora de tabela"));
            FieldDef field;
            // The word count is checked before w[2] is read.
            if (w.size() < 4 || !FieldKinds::fromWord(w[2], &field.kind))
                fail(QStringLiteral("tipo de campo desconhecido"));
            field.name = w[1];
            if (!isName(field.name))
                fail(QStringLiteral("nome de campo inválido"));
            const bool sized = field.kind == FieldKind::Text;
            // A text field has five words, as in `field Nome text 40 "desc"`; any other kind has
            // four, as in `field Valor currency "desc"`.
            if (w.size() != (sized ? 5 : 4))
                fail(sized ? QStringLiteral("campo texto sem tamanho") : QStringLiteral("campo mal formado"));
            if (sized && ((field.size = w[3].toInt(&ok)), !ok || field.size < 1 || field.size > 255))
                fail(QStringLiteral("tamanho inválido"));
            for (const FieldDef &other : open->definition.fields)
                if (other.name.compare(field.name, Qt::CaseInsensitive) == 0)
                    fail(QStringLiteral("campo repetido"));
            open->definition.fields.append(field);
            // The description is the last word. It is appended beside the field, so
            // fieldDescriptions[i] belongs to fields[i].
            open->fieldDescriptions.append(w.last());
        } else if (verb == QLatin1String("index")) {
            if (!open)
                fail(QStringLiteral("índice fora de tabela"));
            IndexDef index;
            int at = 1;
            // The modifier is matched in lowercase only. "PRIMARY" would be read as the field list
            // and fail the word count.
            if (w.size() > 1 && w[1] == QLatin1String("primary")) {
                index.primary = index.unique = true;
                ++at;
            } else if (w.size() > 1 && w[1] == QLatin1String("unique")) {
                index.unique = true;
                ++at;
            } else if (w.size() > 1 && w[1] == QLatin1String("code")) {
                index.code = true;
                ++at;
            }
            // The fields and the name follow the modifier: `index unique Cod;Loja "código"` gives
            // at 2 and four words.
            if (w.size() != at + 2)
                fail(QStringLiteral("esperado: index [primary|unique|code] CAMPOS \"nome\""));
            // Empty parts are dropped, so "Cod;;Loja" gives two fields. ";" gives none and fails
            // below as an index without fields.
            index.fields = w[at].split(QLatin1Char(';'), Qt::SkipEmptyParts);
            index.name = w[at + 1];
            for (const QString &f : index.fields) {
                bool known = false;
                for (const FieldDef &field : open->definition.fields)
                    known |= field.name.compare(f, Qt::CaseInsensitive) == 0;
                if (!known)
                    fail(QStringLiteral("índice sobre campo inexistente: ") + f);
            }
            if (index.fields.isEmpty())
                fail(QStringLiteral("índice sem campos"));
            if (index.primary)
                for (const IndexDef &other : open->definition.indexes)
                    if (other.primary)
                        fail(QStringLiteral("segunda chave primária"));
            // The structure builder names an index after its fields, so two on
            // the same fields could not both be made.
            for (const IndexDef &other : open->definition.indexes)
                if (!index.primary && !other.primary
                    && other.fields.join(QLatin1Char(';')).compare(index.fields.join(QLatin1Char(';')), Qt::CaseInsensitive) == 0)
                    fail(QStringLiteral("índice repetido"));
            open->definition.indexes.append(index);
        } else if (verb == QLatin1String("end")) {
            if (!open)
                fail(QStringLiteral("\"end\" sem tabela"));
            if (open->definition.fields.isEmpty())
                fail(QStringLiteral("tabela sem campos"));
            open = nullptr;
        } else {
            fail(QStringLiteral("linha não reconhecida"));
        }
    }
    // Text that ends with a table still open fails, naming that table without a line number.
    if (open)
        throw DbError(sourceName + QStringLiteral(": tabela ") + open->tabStr + QStringLiteral(" sem \"end\""));
    if (dictionary.version < 1)
        throw DbError(sourceName + QStringLiteral(": sem linha de versão"));
    return dictionary;
}

DictionaryText DictionaryText::load(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened throws with the path and the system's reason.
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Não foi possível ler ") + path + QStringLiteral(": ") + file.errorString());
    return parse(QString::fromUtf8(file.readAll()), path);
}
