/*
 * Normalises postal codes and reads entries from the postal table. formatted brings a code to its
 * dashed mask, and current reads the cursor's row. find opens a read session and takes the first
 * row, by rowid, whose code matches either the dashed or the bare form.
 */
#include "postal/PostalEntry.h"

#include "storage/Table.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

namespace PostalCode {

QString formatted(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
        else if (c != QLatin1Char('-') && c != QLatin1Char('.') && !c.isSpace())
            return {};
    }
    if (digits.size() != 8)
        return {};
    // "01.310-100" gives the digits 01310100, split 5 + 3 into 01310-100.
    return digits.left(5) + QLatin1Char('-') + digits.mid(5);
}

} // namespace PostalCode

namespace PostalLookup {

bool available(const QString &tabelasDir) { return TableFile::exists(tabelasDir, tableName()); }

PostalEntry current(const Table &t)
{
    return {t.asString(QStringLiteral("cep")).trimmed(),  t.asString(QStringLiteral("uf")).trimmed(),
            t.asString(QStringLiteral("cid")).trimmed(),  t.asString(QStringLiteral("desc")).trimmed(),
            t.asString(QStringLiteral("titulo")).trimmed(), t.asString(QStringLiteral("tipo")).trimmed(),
            t.asString(QStringLiteral("bai")).trimmed()};
}

std::optional<PostalEntry> find(const QString &tabelasDir, const QString &cep)
{
    const QString code = PostalCode::formatted(cep);
    // A malformed code, or a directory without the table, returns none before any session is
    // opened.
    if (code.isEmpty() || !available(tabelasDir))
        return std::nullopt;
    const auto db = TableSession::open(tabelasDir, {tableName()}, TableSession::Access::Read);
    const FileColumns &table = db->columns();
    QStringList columns;
    for (const char *name : {"cep", "uf", "cid", "desc", "titulo", "tipo", "bai"})
        columns << table.col(QLatin1String(name));
    // Tables filled elsewhere may keep the code without its dash.
    const QList<QVariantList> found =
        db->rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (?, ?) ORDER BY rowid LIMIT 1")
                     .arg(columns.join(QLatin1String(", ")), table.sql, table.col(QStringLiteral("cep"))),
                 {code, QString(code).remove(QLatin1Char('-'))});
    if (found.isEmpty())
        return std::nullopt;
    const auto text = [&](int i) { return found[0][i].toString().trimmed(); };
    // The code is returned in its dashed form even when the row keeps it bare, which is why index
    // 0 of the row is not read.
    return PostalEntry{code, text(1), text(2), text(3), text(4), text(5), text(6)};
}

} // namespace PostalLookup
