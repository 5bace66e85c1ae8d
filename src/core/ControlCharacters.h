#pragma once

#include <QChar>
#include <QString>

// What counts as a control character in text the program reads from outside
// (configuration files, imports, the register's boxes): the C0 and C1 codes
// and DEL. A NUL cuts texts short in some readers, and an ESC or a BEL in a
// name reaches the label printer's byte stream as a command.
namespace ControlCharacters {

inline bool isControl(QChar c) { return c.category() == QChar::Other_Control; }
// Tab, line feed and carriage return: what multi-line text may hold.
inline bool isLineSpace(QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; }
// Where the first control character of text that is not allowed there
// (line space allowed or not) stands; -1 when there is none. (An index, not
// the character: a NUL is the null QChar.)
inline qsizetype firstRefused(const QString &text, bool lineSpaceAllowed)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isControl(text.at(i)) && !(lineSpaceAllowed && isLineSpace(text.at(i))))
            return i;
    return -1;
}
// "0x1b", as the messages name a character.
inline QString name(QChar c) { return QStringLiteral("0x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')); }

} // namespace ControlCharacters
