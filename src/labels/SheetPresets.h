#pragma once

#include "labels/SheetFormat.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// One label sheet sold under a stock code: its layout, fonts and barcode left
// at SheetFormat's defaults (the model chooses those).
struct SheetPreset
{
    QString code;
    QStringList aliases; // other codes of the same layout
    SheetFormat sheet;
};

// The label sheets the program knows (data/sheets.txt, carried as the
// resource ":/data/sheets.txt"), one a line:
//   code  aliases|-  A4|LETTER|WxH  COLSxROWS  WxH  TOP/LEFT  PITCHX/PITCHY
class SheetPresets
{
public:
    // Throws DbError naming the line when the text is not well formed: a
    // missing or extra field, a number that is not one, a zero or negative
    // count or size (0 is a margin or an unused pitch), a code given twice.
    static SheetPresets parse(const QString &text, const QString &sourceName);
    static SheetPresets load(const QString &path);
    // The program's own list, read once.
    static const SheetPresets &shipped();

    // By code or alias, whatever the case; none when unknown.
    std::optional<SheetPreset> find(const QString &code) const;
    const QList<SheetPreset> &all() const { return presets_; }

    // The size of a standard page word ("A4", "LETTER"), none for others.
    static std::optional<QSizeF> pageSize(const QString &page);

private:
    QList<SheetPreset> presets_;
};
