/*
 * Reads the phrase-of-the-day rows and picks among them. load() is the entry point: it takes the
 * office's document from the shared server services, or "Tabelas/Frases.txt" in the program
 * directory, parses it through readText(), and falls back to the built-in resource list when that
 * gives no rows. readText() turns tab-separated text into the values of the "Frase" column.
 * draw(), rowAt() and split() serve the dialog that steps through the rows.
 */
#include "utilities/PhraseTable.h"

#include "core/Cp1252.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/SharedServices.h"
#include "storage/StorageEngine.h"

#include <QFile>

namespace PhraseTable {

QStringList readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readText(file.readAll());
}

QStringList readText(const QByteArray &bytes)
{
    // Bytes that are not valid UTF-8 go through the Cp1252 decoder.
    const QString text = Cp1252::isUtf8(bytes) ? QString::fromUtf8(bytes) : Cp1252::decode(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Each line is cut to kLineLimit characters before it is split into columns.
        line.truncate(kLineLimit);
    }
    if (lines.isEmpty())
        return {};
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    int column = -1;
    // There is no break, so when several header cells read "Frase" the last one is used; the match
    // trims the cell and ignores case.
    for (int i = 0; i < header.size(); ++i)
        if (header[i].trimmed().compare(QLatin1String("Frase"), Qt::CaseInsensitive) == 0)
            column = i;
    if (column < 0)
        return {};
    QStringList rows;
    for (int i = 1; i < lines.size(); ++i) {
        // A trailing newline leaves a final empty line, which ends the rows here. A row too short
        // to reach the column still yields an empty entry.
        if (lines[i].isEmpty())
            break;
        const QStringList values = lines[i].split(QLatin1Char('\t'));
        rows << (column < values.size() ? values[column] : QString()).left(kColumnWidth);
    }
    return rows;
}

QStringList load(const QString &programDir)
{
    QStringList rows;
    if (SharedServices *shared = StorageEngine::of(programDir).services()) {
        // A server installation keeps the office's phrases as its document.
        try {
            // A missing document gives empty bytes, which have no header and so no rows; a DbError
            // also leaves rows empty. Either way builtIn() is used.
            rows = readText(shared->readDocument(programDir + QStringLiteral("/Tabelas"), QStringLiteral("Frases.txt")).value_or(QByteArray()));
        } catch (const DbError &) {
        }
    } else {
        const QString tabelas = PathCase::resolve(programDir, QStringLiteral("Tabelas"));
        rows = readFile(PathCase::resolve(tabelas, QStringLiteral("Frases.txt")));
    }
    return rows.isEmpty() ? builtIn() : rows;
}

int draw(int rowCount, QRandomGenerator &random)
{
    const int m = rowCount - 1;
    // bounded(m) yields 0 .. m-1, so the result is 1 .. m. With 5 rows, m is 4 and the offset is 1
    // to 4. With 0 or 1 rows the offset is 1.
    return (m > 0 ? int(random.bounded(m)) : 0) + 1;
}

QString rowAt(const QStringList &rows, int offset)
{
    if (rows.isEmpty())
        return {};
    // The offset is clamped, so a single row is reached by offset 1 as well.
    return rows.at(qBound(0, offset, int(rows.size()) - 1));
}

Parts split(const QString &row)
{
    // Only the first bar splits the row; any later bar stays in the author.
    const int bar = int(row.indexOf(QLatin1Char('|')));
    if (bar < 0)
        return {QString(), row};
    return {row.left(bar), row.mid(bar + 1)};
}

} // namespace PhraseTable

namespace PhraseTable {

const QStringList &builtIn()
{
    // The list is built once per process, on the first call. Unlike file rows, its lines are
    // trimmed, blank lines are skipped and no kColumnWidth cut applies.
    static const QStringList rows = [] {
        QFile file(QStringLiteral(":/utilities/Frases.txt"));
        QStringList list;
        if (file.open(QIODevice::ReadOnly))
            for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty())
                    list << line.trimmed();
        return list;
    }();
    return rows;
}

} // namespace PhraseTable
