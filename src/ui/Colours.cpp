/*
 * Converts colours to and from the text the records hold. ColorToStr packs a QColor's red, green
 * and blue into the stored 0x00BBGGRR layout. It writes the first name in kColorNames with that
 * value, otherwise a "$" hex form. StrToColor tries the names, then "clDefault", "$" hex, "#"
 * forms and decimal numbers, and turns stored values into a QColor through fromStored. System
 * colours are read through kSystemRgb but never written back under their names, since a packed
 * colour never has its top bit set.
 */
#include "ui/Colours.h"

#include <array>
#include <limits>

namespace Kernix {

namespace {

struct NamedColor
{
    const char *name;
    quint32 value; // as stored: 0x00BBGGRR, system colours 0x800000nn
};

// Names written back; the first entry with a value is the one written.
constexpr std::array<NamedColor, 48> kColorNames{{
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000}, {"clPurple", 0x800080},
    {"clTeal", 0x808000}, {"clGray", 0x808080}, {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080},
    {"clScrollBar", 0x80000000}, {"clBackground", 0x80000001},
    {"clActiveCaption", 0x80000002}, {"clInactiveCaption", 0x80000003},
    {"clMenu", 0x80000004}, {"clWindow", 0x80000005}, {"clWindowFrame", 0x80000006},
    {"clMenuText", 0x80000007}, {"clWindowText", 0x80000008},
    {"clCaptionText", 0x80000009}, {"clActiveBorder", 0x8000000A},
    {"clInactiveBorder", 0x8000000B}, {"clAppWorkSpace", 0x8000000C},
    {"clHighlight", 0x8000000D}, {"clHighlightText", 0x8000000E},
    {"clBtnFace", 0x8000000F}, {"clBtnShadow", 0x80000010}, {"clGrayText", 0x80000011},
    {"clBtnText", 0x80000012}, {"clInactiveCaptionText", 0x80000013},
    {"clBtnHighlight", 0x80000014}, {"cl3DDkShadow", 0x80000015},
    {"cl3DLight", 0x80000016}, {"clInfoText", 0x80000017}, {"clInfoBk", 0x80000018},
    {"clNone", 0x1FFFFFFF},
}};

// Classic desktop values of the system colours, as 0xRRGGBB.
constexpr std::array<quint32, 25> kSystemRgb{{
    0xC8C8C8, 0x3A6EA5, 0x0A246A, 0x808080, 0xFFFFFF, 0xFFFFFF, 0x000000,
    0x000000, 0x000000, 0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A,
    0xFFFFFF, 0xD4D0C8, 0x808080, 0x808080, 0x000000, 0xD4D0C8, 0xFFFFFF,
    0x404040, 0xD4D0C8, 0x000000, 0xFFFFE1,
}};

// With the top bit set, the value is a system colour whose low byte indexes kSystemRgb and whose
// other bits are ignored: 0x8000000F gives entry 15, 0xD4D0C8. An index past the 25 entries, or
// either of the two special values, gives an invalid colour. Anything else is unpacked from
// 0x00BBGGRR, so 0x0000FF gives pure red.
QColor fromStored(quint32 value)
{
    if (value & 0x80000000u) {
        const quint32 index = value & 0xFFu;
        if (index >= kSystemRgb.size())
            return {};
        return QColor::fromRgb(kSystemRgb[index]);
    }
    if (value == 0x1FFFFFFFu || value == 0x20000000u)
        return {};
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace

QString ColorToStr(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("clNone");
    // Alpha is dropped. Red (255,0,0) packs to 0x0000FF and is written as "clRed", while (1,2,3)
    // packs to 0x030201 and is written as "$00030201". Where two names share a value, the earlier
    // one is written: 0xC0C0C0 is "clSilver", never "clLtGray".
    const quint32 stored = quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
    for (const NamedColor &named : kColorNames)
        if (named.value == stored)
            return QString::fromLatin1(named.name);
    return QStringLiteral("$%1").arg(stored, 8, 16, QLatin1Char('0')).toUpper();
}

QColor StrToColor(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Names match regardless of case, so "CLRED" reads as red.
    for (const NamedColor &named : kColorNames)
        if (t.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0)
            return fromStored(named.value);
    if (t.compare(QLatin1String("clDefault"), Qt::CaseInsensitive) == 0)
        return {};
    bool ok = false;
    if (t.startsWith(QLatin1Char('$'))) {
        const quint32 value = t.mid(1).toUInt(&ok, 16);
        // A lone "$", or text after it that is not hex, fails the parse and gives an invalid
        // colour.
        return ok && t.size() > 1 ? fromStored(value) : QColor();
    }
    if (t.startsWith(QLatin1Char('#'))) {
        const QColor color = QColor::fromString(t);
        return color.isValid() ? color : QColor();
    }
    // Decimal values may be negative down to the 32-bit minimum: -2147483648 wraps to 0x80000000,
    // which is the first system colour.
    const qint64 value = t.toLongLong(&ok);
    if (ok && value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<quint32>::max())
        return fromStored(quint32(value));
    return {};
}

} // namespace Kernix
