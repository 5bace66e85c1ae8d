/*
 * Turns the sheet list text into SheetPresets. parse skips blank lines and lines starting with
 * '#', and turns each other line's seven whitespace-separated fields into a SheetPreset. At the
 * first fault it throws DbError naming the source, the 1-based line number and the reason,
 * followed by the line itself. Codes and aliases are checked for form and for uniqueness across
 * the whole text, ignoring case. load reads a file as UTF-8 before parsing, shipped parses the
 * resource once, and find looks up a preset by code or alias.
 */
#include "labels/SheetPresets.h"

#include "storage/DbError.h"

#include <QFile>
#include <QRegularExpression>

namespace {

struct Page
{
    const char *word;
    double width, height;
};
// Sizes in millimetres; LETTER is 8.5 by 11 inches.
const Page kPages[] = {{"A4", 210.0, 297.0}, {"LETTER", 215.9, 279.4}};

// "AxB" or "A/B": two lengths as the file writes them, digits with an
// optional decimal point; above zero unless zeroOk (margins).
bool pair(const QString &text, QChar separator, double *a, double *b, bool zeroOk = false)
{
    // Digits with an optional fraction and no sign, so "-5", ".5" and "5." all fail.
    static const QRegularExpression form(QStringLiteral("^\\d+(\\.\\d+)?$"));
    const QStringList parts = text.split(separator);
    // Anything other than exactly one separator fails, e.g. "60x30x2" splits into three parts.
    if (parts.size() != 2 || !form.match(parts.at(0)).hasMatch() || !form.match(parts.at(1)).hasMatch())
        return false;
    *a = parts.at(0).toDouble();
    *b = parts.at(1).toDouble();
    // E.g. "0/5" passes only with zeroOk; a label size of "0x30" fails.
    return zeroOk || (*a > 0 && *b > 0);
}

} // namespace

std::optional<QSizeF> SheetPresets::pageSize(const QString &page)
{
    for (const Page &p : kPages)
        if (page.compare(QLatin1String(p.word), Qt::CaseInsensitive) == 0)
            return QSizeF(p.width, p.height);
    return std::nullopt;
}

SheetPresets SheetPresets::parse(const QString &text, const QString &sourceName)
{
    SheetPresets result;
    // Kept in upper case so that "abc" after "ABC" counts as a repeat.
    QStringList codes; // upper case, every code and alias seen
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Every fail call throws, so the rest of a faulty line is never read. The message is the
        // source, the line number n + 1, the reason, CRLF, then the trimmed line.
        const auto fail = [&](const QString &why) {
            throw DbError(QStringLiteral("%1, linha %2: %3\r\n%4").arg(sourceName).arg(n + 1).arg(why, line));
        };
        // The line is already trimmed, so splitting on whitespace runs gives no empty first or
        // last field.
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (f.size() != 7)
            fail(QStringLiteral("esperados 7 campos, há %1").arg(f.size()));
        SheetPreset p;
        p.code = f.at(0);
        // "-" means no aliases. An empty alias, as in "A,,B", yields an empty code that fails the
        // form check below.
        if (f.at(1) != QLatin1String("-"))
            p.aliases = f.at(1).split(QLatin1Char(','));
        // The aliases are checked before the code, so a clash is reported on the first name that
        // repeats.
        const QStringList named = QStringList(p.aliases) << p.code;
        for (const QString &code : named) {
            static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
            if (!form.match(code).hasMatch())
                fail(QStringLiteral("código inválido \"%1\"").arg(code));
            if (codes.contains(code.toUpper()))
                fail(QStringLiteral("código repetido \"%1\"").arg(code));
            codes << code.toUpper();
        }
        SheetFormat &s = p.sheet;
        // Standard words are tried first and stored in upper case; anything else must be a custom
        // "WxH" size.
        if (const auto size = pageSize(f.at(2))) {
            s.page = f.at(2).toUpper();
            s.pageWidthMm = size->width();
            s.pageHeightMm = size->height();
        } else if (pair(f.at(2), QLatin1Char('x'), &s.pageWidthMm, &s.pageHeightMm)) {
            s.page = QStringLiteral("CUSTOM");
        } else {
            fail(QStringLiteral("página inválida \"%1\"").arg(f.at(2)));
        }
        // One or two digits each, with a lowercase x: "3x10" gives 3 columns and 10 rows. Without
        // a match, captured is empty and toInt gives 0, which the check rejects, as it does "00".
        static const QRegularExpression layout(QStringLiteral("^(\\d{1,2})x(\\d{1,2})$"));
        const QRegularExpressionMatch m = layout.match(f.at(3));
        s.columns = m.captured(1).toInt();
        s.rows = m.captured(2).toInt();
        if (!m.hasMatch() || s.columns <= 0 || s.rows <= 0)
            fail(QStringLiteral("colunas x linhas inválido \"%1\"").arg(f.at(3)));
        if (!pair(f.at(4), QLatin1Char('x'), &s.labelWidthMm, &s.labelHeightMm))
            fail(QStringLiteral("tamanho de etiqueta inválido \"%1\"").arg(f.at(4)));
        if (!pair(f.at(5), QLatin1Char('/'), &s.topMm, &s.leftMm, true))
            fail(QStringLiteral("margens inválidas \"%1\"").arg(f.at(5)));
        // (a one-column or one-row sheet may give 0 for the pitch it does not use)
        if (!pair(f.at(6), QLatin1Char('/'), &s.pitchXMm, &s.pitchYMm, true))
            fail(QStringLiteral("passos inválidos \"%1\"").arg(f.at(6)));
        // Presets keep the file's order, which all() shows.
        result.presets_.append(p);
    }
    // A text made only of blank or '#' lines is refused as well.
    if (result.presets_.isEmpty())
        throw DbError(sourceName + QStringLiteral(": nenhum modelo de folha"));
    return result;
}

SheetPresets SheetPresets::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Não foi possível ler ") + path + QStringLiteral(": ") + file.errorString());
    return parse(QString::fromUtf8(file.readAll()), path);
}

const SheetPresets &SheetPresets::shipped()
{
    // Loaded on first use. If loading throws, the static stays uninitialised and the next call
    // tries again.
    static const SheetPresets presets = load(QStringLiteral(":/data/sheets.txt"));
    return presets;
}

std::optional<SheetPreset> SheetPresets::find(const QString &code) const
{
    // Only the argument is trimmed; the stored codes cannot contain whitespace because fields were
    // split on it.
    const QString wanted = code.trimmed();
    for (const SheetPreset &p : presets_)
        if (p.code.compare(wanted, Qt::CaseInsensitive) == 0 || p.aliases.contains(wanted, Qt::CaseInsensitive))
            return p;
    return std::nullopt;
}
