/*
 * Maps the columns of a CSV header to client fields, comparing names by SortKey of their
 * whitespace-simplified text. A mapping is kept as a text file named NAME.map in a Mapeamentos
 * folder, one column=field line each, with # starting a comment; find looks in the company's
 * folder before the global one. resolve takes a column's field from a loaded Mapping when it names
 * the column and from match otherwise, and readHead reads a file's header and first rows with
 * CsvReader to show and resolve them. load and save use the same line format, save escaping what
 * load would take as a comment.
 */
#include "clients/ImportMapping.h"

#include "clients/ClientFields.h"
#include "clients/CsvReader.h"
#include "clients/FieldTitles.h"
#include "core/Cp1252.h"
#include "storage/SortKey.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace ImportMapping {

namespace {

// load reads at most one byte more than this, so a larger file is refused without reading it
// whole.
constexpr qint64 kMostBytes = 64 * 1024; // a mapping of every field many times over
constexpr int kUserFields = 10;

// Simplifying first makes "Nome  do cliente " and "Nome do cliente" one key.
QString keyOf(const QString &text) { return SortKey::of(text.simplified()); }

// An empty line, or one of spaces only, reads as one blank field and is skipped.
bool blankRecord(const QList<QByteArray> &fields) { return fields.size() == 1 && fields.first().trimmed().isEmpty(); }

// A control character such as a line break would split a column across lines of the file save
// writes.
bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

const QPair<QString, QString> *Mapping::entry(const QString &column) const
{
    // The first column with the same key wins; the pointer is into columns and stays valid only
    // while the mapping is unchanged.
    const QString key = keyOf(column);
    for (const auto &c : columns)
        if (keyOf(c.first) == key)
            return &c;
    return nullptr;
}

QString match(const QString &column, const FieldTitles::Titles &titles)
{
    const QString key = keyOf(column);
    if (key.isEmpty())
        return {};
    if (const ClientFields::Field *f = ClientFields::find(column))
        return QString::fromLatin1(f->name);
    for (const ClientFields::Field *f = ClientFields::begin(); f != ClientFields::end(); ++f)
        if (keyOf(QString::fromUtf8(f->title)) == key)
            return QString::fromLatin1(f->name);
    for (int i = 1; i <= kUserFields; ++i)
        if (const QString title = titles.title(i); !title.trimmed().isEmpty() && keyOf(title) == key)
            return QStringLiteral("C%1_cli").arg(i, 2, 10, QLatin1Char('0'));
    return {};
}

Resolved resolve(const QStringList &header, const Mapping *mapping, const FieldTitles::Titles &titles)
{
    Resolved out;
    for (const QString &column : header) {
        const QPair<QString, QString> *given = mapping ? mapping->entry(column) : nullptr;
        QString field = given ? given->second : match(column, titles);
        // A column is dropped when nothing maps it, or when its field was taken by an earlier
        // column; the field is emptied so fields stays one per header column, and unknown keeps
        // only the first such column. A mapping entry with an empty field is not unknown: it means
        // the column is not imported.
        if ((!given && field.isEmpty()) || (!field.isEmpty() && out.fields.contains(field))) {
            if (out.unknown.isEmpty())
                out.unknown = column.trimmed();
            field.clear();
        }
        out.fields << field;
    }
    return out;
}

Head readHead(const QString &path, int rows)
{
    Head head;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        head.error = file.errorString();
        return head;
    }
    CsvReader reader(file);
    // The mark is skipped before the first line is peeked, so it lands neither in the separator
    // count nor in the first column's name.
    reader.skipBom();
    head.separator = CsvReader::separatorOf(reader.peekLine());
    reader.setSeparator(head.separator);
    QList<QByteArray> raw;
    if (!reader.next(raw) || blankRecord(raw)) {
        // An unclosed quote is reported first, then a read failure, and otherwise the file has no
        // header: it is empty or its first record is blank.
        head.error = reader.unclosedQuoteLine() ? QStringLiteral("aspas não fechadas na linha %1").arg(reader.unclosedQuoteLine())
                     : reader.failed()          ? file.errorString()
                                                : QStringLiteral("o arquivo não tem a linha de cabeçalho");
        return head;
    }
    // utf8 stays true only if the header and every previewed row decoded as UTF-8; plain ASCII
    // counts as UTF-8.
    bool utf8 = true;
    head.header = CsvReader::decode(raw, &utf8);
    head.utf8 = utf8;
    // Blank records do not count toward rows; reading stops after that many rows or at the end.
    while (head.rows.size() < rows && reader.next(raw)) {
        if (blankRecord(raw))
            continue;
        head.rows << CsvReader::decode(raw, &utf8);
        head.utf8 = head.utf8 && utf8;
    }
    head.read = true;
    return head;
}

QString folder(const QString &dir) { return QDir(dir).filePath(QStringLiteral("Mapeamentos")); }

// Only letters, digits, space, - and _ pass, up to 40 characters without space at either end, so a
// name has no path separator or dot and stays one file in the folder: "Loja-1" passes, " Loja" and
// "a/b" do not.
bool validName(const QString &name)
{
    if (name.isEmpty() || name.size() > 40 || name.front().isSpace() || name.back().isSpace())
        return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    return true;
}

QStringList names(const QString &dir)
{
    QStringList out;
    const QFileInfoList files = QDir(folder(dir)).entryInfoList({QStringLiteral("*.map")}, QDir::Files, QDir::Name);
    // Files whose names fail validName are left out, since find would refuse them.
    for (const QFileInfo &f : files)
        if (validName(f.completeBaseName()))
            out << f.completeBaseName();
    return out;
}

QString find(const QString &companyDir, const QString &globalDir, const QString &name)
{
    if (!validName(name))
        return {};
    // The company's folder comes first, so its mapping shadows a global one of the same name; an
    // empty directory is skipped.
    for (const QString &dir : {companyDir, globalDir}) {
        const QString path = QDir(folder(dir)).filePath(name + QStringLiteral(".map"));
        if (!dir.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return {};
}

std::optional<Mapping> load(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.read(kMostBytes + 1);
    if (bytes.size() > kMostBytes)
        return fail(QStringLiteral("arquivo grande demais para um mapeamento"));
    if (!Cp1252::isUtf8(bytes))
        return fail(QStringLiteral("o arquivo não está em UTF-8"));
    Mapping mapping;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // The carriage return is taken off each line so CRLF and LF files read alike, and a byte
        // order mark only at the start of the first line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Field names never hold "=", column names may.
        const qsizetype at = line.lastIndexOf(QLatin1Char('='));
        QString column = line.left(at).trimmed();
        // save writes a column that starts with # as \#, which would otherwise read as a comment.
        if (column.startsWith(QLatin1String("\\#")))
            column.remove(0, 1);
        const QString fieldName = line.mid(at + 1).trimmed();
        const ClientFields::Field *field = ClientFields::find(fieldName);
        if (at < 0 || column.isEmpty() || hasControl(column))
            return fail(QStringLiteral("linha %1: esperado coluna=campo").arg(i + 1));
        // An empty field is accepted and kept as such: the column is not imported.
        if (!fieldName.isEmpty() && !field)
            return fail(QStringLiteral("linha %1: campo desconhecido: %2").arg(i + 1).arg(fieldName));
        // Columns are compared by key, so two spellings with the same key are a repeat.
        if (mapping.entry(column))
            return fail(QStringLiteral("linha %1: coluna repetida: %2").arg(i + 1).arg(column));
        // The field is stored by its name in ClientFields, not as the line typed it.
        mapping.columns << qMakePair(column, field ? QString::fromLatin1(field->name) : QString());
    }
    if (mapping.columns.isEmpty())
        return fail(QStringLiteral("nenhuma coluna no mapeamento"));
    return mapping;
}

bool save(const QString &dir, const QString &name, const Mapping &mapping, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!validName(name))
        return fail(QStringLiteral("nome inválido: use letras, números, espaço, - e _ (até 40)"));
    if (!QDir().mkpath(folder(dir)))
        return fail(QStringLiteral("não foi possível criar a pasta %1").arg(folder(dir)));
    // The first line is a comment that load skips.
    QByteArray text = "# Mapeamento de colunas da importação de clientes: coluna=campo (campo vazio: não importar)\n";
    for (const auto &c : mapping.columns) {
        const QString column = c.first.simplified();
        if (column.isEmpty() || hasControl(column))
            return fail(QStringLiteral("coluna sem nome"));
        // A column named "#..." is not a comment.
        text += (column.startsWith(QLatin1Char('#')) ? "\\" : "") + column.toUtf8() + '=' + c.second.toUtf8() + '\n';
    }
    // QSaveFile writes a temporary file and replaces the mapping only on commit, so a failed save
    // leaves an earlier mapping of that name as it was.
    QSaveFile file(QDir(folder(dir)).filePath(name + QStringLiteral(".map")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace ImportMapping
