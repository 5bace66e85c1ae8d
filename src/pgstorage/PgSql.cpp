/*
 * Rewrites a statement in SQLite's spelling for the server in one left-to-right pass, copying each
 * piece to out. Quoted pieces are copied whole, each "?" becomes the next "$n", ifnull becomes
 * coalesce as a whole word, and a "+" is dropped unless afterOperand, looking back at what out
 * holds so far, finds an operand before it.
 */
#include "pgstorage/PgSql.h"

#include <QStringList>

namespace PgSql {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether the text before position at (blanks skipped) ends an operand: a
// "+" after one adds, a "+" after anything else only marks a column.
bool afterOperand(const QString &out)
{
    // Decides on the first non-blank character from the end. In "ORDER BY +x" the word before is
    // BY, so the "+" is dropped; in "a + 1" it is a, so the "+" stays.
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        const QChar c = out.at(i);
        if (c.isSpace())
            continue;
        if (c == QLatin1Char(')') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return true;
        if (isWordChar(c)) {
            qsizetype start = i;
            while (start > 0 && isWordChar(out.at(start - 1)))
                --start;
            const QString word = out.mid(start, i - start + 1).toUpper();
            static const QStringList keywords{QStringLiteral("BY"), QStringLiteral("SELECT"), QStringLiteral("WHERE"),
                                              QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT")};
            return !keywords.contains(word);
        }
        return false; // "(", ",", an operator
    }
    // Empty or blank-only output has no operand.
    return false;
}

} // namespace

QString fromSqlite(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int parameter = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or a quoted name, its doubled quotes included.
            qsizetype end = i + 1;
            while (end < sql.size()) {
                if (sql.at(end) == c) {
                    // A doubled quote stays inside the piece, so 'it''s' is one literal.
                    if (end + 1 < sql.size() && sql.at(end + 1) == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            const QString piece = sql.mid(i, end + 1 - i);
            // Only quoted names are lowered; a literal keeps its case.
            out += c == QLatin1Char('"') ? piece.toLower() : piece;
            i = end + 1;
        } else if (c == QLatin1Char('?')) {
            // Numbered in text order: "a = ? AND b = ?" becomes "a = $1 AND b = $2". A "?" inside
            // quotes is never reached here.
            out += QLatin1Char('$') + QString::number(++parameter);
            ++i;
        } else if (c == QLatin1Char('+') && !afterOperand(out)) {
            ++i; // "+column": SQLite's hint, nothing on the server
        } else if (isWordChar(c)) {
            qsizetype end = i;
            while (end < sql.size() && isWordChar(sql.at(end)))
                ++end;
            const QString word = sql.mid(i, end - i);
            // The whole word is compared, so "IFNULL" becomes coalesce but "ifnull_x" stays as it
            // is.
            out += word.compare(QLatin1String("ifnull"), Qt::CaseInsensitive) == 0 ? QStringLiteral("coalesce") : word;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace PgSql
