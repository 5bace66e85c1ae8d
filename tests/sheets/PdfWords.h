#pragma once

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>

// What poppler reads back from a PDF: the words with their boxes (in
// millimetres from the page's top-left corner) and the page count and size.
struct PdfWord
{
    int page = 0; // 0-based
    QRectF box;
    QString text;
};

inline QList<PdfWord> pdfWords(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    p.waitForFinished(120000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    const double mm = 25.4 / 72;
    QList<PdfWord> words;
    int page = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        const double x0 = m.captured(1).toDouble() * mm, y0 = m.captured(2).toDouble() * mm;
        words.append({page, QRectF(x0, y0, m.captured(3).toDouble() * mm - x0, m.captured(4).toDouble() * mm - y0), text});
    }
    return words;
}

// "Pages" and "Page size" as pdfinfo tells them.
inline QString pdfInfo(const QString &file, const char *field)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QLatin1String(field)), QRegularExpression::MultilineOption);
    return line.match(out).captured(1).trimmed();
}

// The fonts pdffonts lists: name and whether embedded, one entry a font object.
inline QStringList pdfFonts(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {file});
    p.waitForFinished(60000);
    QStringList fonts;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        fonts << f.value(0) + QLatin1Char(' ') + f.value(f.size() - 5);
    }
    return fonts;
}
