/*
 * Builds label sheet formats and a fixed run of clients for sheet tests, plus the words each
 * client's label is expected to show. sheetFormat copies its arguments into a SheetFormat, and the
 * four named formats pass fixed sizes in millimetres. sheetClient varies its fields by index, and
 * sheetClientWords rebuilds the expected text from that same client, so a test's data and its
 * expectations cannot drift apart.
 */
#pragma once

#include "labels/LabelRowSource.h"
#include "labels/SheetFormat.h"

#include <QStringList>

inline SheetFormat sheetFormat(const char *page, double pageW, double pageH, int columns, int rows, double labelW, double labelH,
                           double top, double left, double pitchX, double pitchY)
{
    SheetFormat s;
    s.page = QString::fromLatin1(page);
    s.pageWidthMm = pageW;
    s.pageHeightMm = pageH;
    s.columns = columns;
    s.rows = rows;
    s.labelWidthMm = labelW;
    s.labelHeightMm = labelH;
    s.topMm = top;
    s.leftMm = left;
    s.pitchXMm = pitchX;
    s.pitchYMm = pitchY;
    return s;
}

// Here pitchY equals the label height and pitchX exceeds the label width by 2.6 mm (66.1 − 63.5).
inline SheetFormat a4ThreeByEleven() { return sheetFormat("A4", 210, 297, 3, 11, 63.5, 25.4, 8.8, 7.2, 66.1, 25.4); }
inline SheetFormat letterThreeByTen() { return sheetFormat("LETTER", 215.9, 279.4, 3, 10, 66.7, 25.4, 12.7, 4.8, 69.8, 25.4); }
inline SheetFormat a4TwoBySeven() { return sheetFormat("A4", 210, 297, 2, 7, 99, 38.1, 15.2, 4.7, 101.6, 38.1); }
inline SheetFormat a4SevenByEighteen() { return sheetFormat("A4", 210, 297, 7, 18, 26, 15, 13.5, 8, 28, 15); }

// Client i of a run: every fifth has no valid CEP, every other one a
// contact, the first an accented name.
inline LabelClient sheetClient(int i)
{
    LabelClient c;
    // Index 0 carries accented capitals, so non-ASCII text goes through the sheet.
    c.nom_cli = i == 0 ? QStringLiteral("ÂNGELA MARIA DA CONCEIÇÃO") : QStringLiteral("CLIENTE %1").arg(i);
    c.end_cli = QStringLiteral("RUA DAS FLORES");
    c.num_cli = QString::number(100 + i);
    // The complement is set only for multiples of 3 (0, 3, 6…); otherwise it is empty, and the
    // split in sheetClientWords drops it.
    c.com_cli = i % 3 == 0 ? QStringLiteral("APTO 12") : QString();
    c.bai_cli = QStringLiteral("CENTRO");
    c.cid_cli = QStringLiteral("SÃO PAULO");
    c.uf_cli = QStringLiteral("SP");
    // i = 4 gives the short "0131-100"; i = 3 gives "10003-100".
    c.cep_cli = i % 5 == 4 ? QStringLiteral("0131-100") : QStringLiteral("%1-100").arg(10000 + i);
    c.con_cli = i % 2 ? QStringLiteral("JOÃO") : QString();
    return c;
}

// The words client i's label shows, in reading order.
inline QStringList sheetClientWords(int i, bool contactLayout)
{
    const LabelClient c = sheetClient(i);
    QString text = c.nom_cli;
    // The contact adds words only in the contact layout, after the A/C marker; odd clients have
    // one.
    if (contactLayout && !c.con_cli.isEmpty())
        text += QStringLiteral(" A/C ") + c.con_cli;
    // An empty com_cli leaves a double space here, which SkipEmptyParts removes.
    text += QLatin1Char(' ') + c.end_cli + QLatin1Char(' ') + c.num_cli + QLatin1Char(' ') + c.com_cli;
    text += QStringLiteral(" CENTRO - SÃO PAULO - SP ") + c.cep_cli;
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

inline QList<LabelClient> sheetClients(int count)
{
    QList<LabelClient> clients;
    for (int i = 0; i < count; ++i)
        clients << sheetClient(i);
    return clients;
}
