/*
 * Checks an archive entry name before a restore may use it. problem looks at every character first
 * (control characters, line and paragraph separators, backslash), then rejects a leading "/", then
 * splits on "/" and rejects empty, "." and ".." parts. refusal turns that reason into the user's
 * message.
 */
#include "backup/ArchiveName.h"

#include <QStringList>

QString ArchiveName::problem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("nome vazio");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("caractere de controle no nome");
        if (c == QLatin1Char('\\'))
            return QStringLiteral("barra invertida no nome");
    }
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("caminho absoluto");
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            return QStringLiteral("parte vazia no caminho");
        if (part == QLatin1String(".."))
            return QStringLiteral("caminho que sai da pasta");
    }
    return {};
}

QString ArchiveName::refusal(const QString &name, const QString &shownAs)
{
    // The reason always comes from name, even when shownAs is what gets displayed.
    QString shown = shownAs.isEmpty() ? name : shownAs;
    // In the shown copy, control characters become "?", so "a\nb" is displayed as "a?b".
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    return QStringLiteral("Nome de arquivo inválido no backup (%1): %2").arg(problem(name), shown);
}
