/*
 * Builds label models from Tbetq records, turns a text model's width into characters, picks its
 * printer pitch sequences and checks a model before labels are laid out on it. fromTable reads the
 * text model's fields first. It reads the sheet fields only when the record has them. applyPage
 * then lets a known page word replace the stored page sizes. refusal hands sheet models to
 * sheetRefusal. Both run their checks in order and return the message of the first one that fails,
 * naming its box through box.
 */
#include "labels/LabelModel.h"

#include "labels/SheetPresets.h"
#include "printing/ControlCodes.h"
#include "storage/Table.h"

#include <cmath>

LabelModel LabelModel::fromTable(const Table &t)
{
    LabelModel m;
    m.name = t.asString(QStringLiteral("nom_etq"));
    m.columns = int(t.asInt(QStringLiteral("qcl_etq")));
    m.topMargin = int(t.asInt(QStringLiteral("qli_etq")));
    m.leftMargin = int(t.asInt(QStringLiteral("mge_etq")));
    m.linesBetween = int(t.asInt(QStringLiteral("lee_etq")));
    m.charsBetween = int(t.asInt(QStringLiteral("cee_etq")));
    m.widthCm = t.asDouble(QStringLiteral("lge_etq"));
    m.labelsPerColumn = int(t.asInt(QStringLiteral("epc_etq")));
    m.contact = t.asString(QStringLiteral("flg_etq")) == QLatin1String("S");
    m.pitch = t.asString(QStringLiteral("cpp_etq"));
    SheetFormat &s = m.sheet;
    // Both kinds share qcl_etq and epc_etq, so the sheet's counts always copy the text counts,
    // even for a text model.
    s.columns = m.columns;
    s.rows = m.labelsPerColumn;
    // A file from before sheet models has none of their columns: its models
    // are text models.
    if (!t.hasField(QStringLiteral("tip_etq")))
        return m;
    // Only "F" makes a sheet model; a blank or any other value reads as text.
    m.kind = t.asString(QStringLiteral("tip_etq")) == QLatin1String("F") ? Kind::Sheet : Kind::Text;
    // The page word is trimmed and upper-cased, so a stored "a4 " still finds its preset size.
    s.page = t.asString(QStringLiteral("pag_etq")).trimmed().toUpper();
    s.pageWidthMm = t.asDouble(QStringLiteral("lpg_etq"));
    s.pageHeightMm = t.asDouble(QStringLiteral("apg_etq"));
    // This runs after the stored sizes are read, so A4 or Letter replace lpg_etq and apg_etq,
    // while CUSTOM and unknown words keep them.
    applyPage(s);
    s.labelWidthMm = t.asDouble(QStringLiteral("lar_etq"));
    s.labelHeightMm = t.asDouble(QStringLiteral("alt_etq"));
    s.topMm = t.asDouble(QStringLiteral("msu_etq"));
    s.leftMm = t.asDouble(QStringLiteral("mla_etq"));
    s.pitchXMm = t.asDouble(QStringLiteral("phz_etq"));
    s.pitchYMm = t.asDouble(QStringLiteral("pvt_etq"));
    s.fontMaxPt = t.asDouble(QStringLiteral("fmx_etq"));
    s.fontMinPt = t.asDouble(QStringLiteral("fmn_etq"));
    s.barcode = t.asString(QStringLiteral("cba_etq")) == QLatin1String("S");
    m.preset = t.asString(QStringLiteral("pre_etq")).trimmed();
    return m;
}

void LabelModel::applyPage(SheetFormat &sheet)
{
    if (const auto size = SheetPresets::pageSize(sheet.page)) {
        sheet.pageWidthMm = size->width();
        sheet.pageHeightMm = size->height();
    }
}

int LabelModel::width() const
{
    // Characters per centimetre are 4 at 10 CPP, 8 at 20 CPP and 4.8 for any other pitch, 12
    // included; for example, 3,5 cm at 10 CPP gives exactly 14 characters.
    const double perCm = pitch == QLatin1String("10") ? 4.0 : pitch == QLatin1String("20") ? 8.0 : 4.8;
    // The product of a two-decimal width is not exact in binary (8,5 x 4,8
    // comes out a hair under 40,8); a margin keeps whole results whole.
    return int(std::trunc(widthCm * perCm + 1e-9));
}

QList<QByteArray> LabelModel::pitchCodes(const ControlCodes &c) const
{
    // A run sends Elite12On first for every pitch, then the compressed switch only for 10 and 20.
    if (pitch == QLatin1String("10"))
        return {c.Elite12On, c.Compr20Off};
    if (pitch == QLatin1String("20"))
        return {c.Elite12On, c.Compr20On};
    return {c.Elite12On};
}

QByteArray LabelModel::testPitchCode(const ControlCodes &c) const
{
    // Unlike pitchCodes, the test sends only the compressed switch for 10 and 20, and Elite12On
    // for the rest.
    if (pitch == QLatin1String("10"))
        return c.Compr20Off;
    if (pitch == QLatin1String("20"))
        return c.Compr20On;
    return c.Elite12On;
}

QString LabelModel::refusal(QString *box) const
{
    if (isSheet())
        return sheetRefusal(box);
    // The box name is written only when the caller asked for it; the message is returned either
    // way.
    const auto refuse = [box](const char *name, const char *text) {
        if (box)
            *box = QString::fromLatin1(name);
        return QString::fromUtf8(text);
    };
    if (columns <= 0)
        return refuse("Ed_Col", "O número de colunas deve ser maior que zero!");
    if (labelsPerColumn <= 0)
        return refuse("Ed_Epc", "O número de etiquetas por coluna deve ser maior que zero!");
    if (widthCm <= 0)
        return refuse("Ed_lge", "A largura da etiqueta deve ser maior que zero!");
    // This is checked apart from widthCm, because a positive width can still truncate to no
    // characters: 0,2 cm at 10 CPP gives 0,8, then 0.
    if (width() <= 0)
        return refuse("Ed_lge", "A largura da etiqueta não comporta nenhum caractere!");
    return {};
}

QString LabelModel::sheetRefusal(QString *box) const
{
    const auto refuse = [box](const char *name, const QString &text) {
        if (box)
            *box = QString::fromLatin1(name);
        return text;
    };
    // Two decimals with a comma for the point, as the boxes show them: 210.5 becomes "210,50".
    const auto mm = [](double value) { return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); };
    // Lengths are kept to two decimals, so sums of them may miss by a hair.
    constexpr double slack = 0.005;
    // Unlike the text checks, margins here may be zero but not negative.
    const SheetFormat &s = sheet;
    if (s.columns <= 0)
        return refuse("Ed_Col", QString::fromUtf8("O número de colunas deve ser maior que zero!"));
    if (s.rows <= 0)
        return refuse("Ed_Epc", QString::fromUtf8("O número de etiquetas por coluna deve ser maior que zero!"));
    if (!SheetPresets::pageSize(s.page) && s.page != QLatin1String("CUSTOM"))
        return refuse("Cb_Pagina", QString::fromUtf8("Escolha o tamanho da página!"));
    if (s.pageWidthMm <= 0)
        return refuse("Ed_LarPag", QString::fromUtf8("A largura da página deve ser maior que zero!"));
    if (s.pageHeightMm <= 0)
        return refuse("Ed_AltPag", QString::fromUtf8("A altura da página deve ser maior que zero!"));
    if (s.labelWidthMm <= 0)
        return refuse("Ed_LarEtq", QString::fromUtf8("A largura da etiqueta deve ser maior que zero!"));
    if (s.labelHeightMm <= 0)
        return refuse("Ed_AltEtq", QString::fromUtf8("A altura da etiqueta deve ser maior que zero!"));
    if (s.topMm < 0)
        return refuse("Ed_MgSup", QString::fromUtf8("A margem superior não pode ser negativa!"));
    if (s.leftMm < 0)
        return refuse("Ed_MgEsq", QString::fromUtf8("A margem esquerda não pode ser negativa!"));
    // One label would lie over the next.
    if (s.columns > 1 && s.pitchXMm + slack < s.labelWidthMm)
        return refuse("Ed_PasH", QString::fromUtf8("O passo horizontal não pode ser menor que a largura da etiqueta!"));
    // These pitch checks apply only with more than one column or row, since a single label has no
    // neighbour to overlap.
    if (s.rows > 1 && s.pitchYMm + slack < s.labelHeightMm)
        return refuse("Ed_PasV", QString::fromUtf8("O passo vertical não pode ser menor que a altura da etiqueta!"));
    // The far edge of the last column is the left margin, plus one pitch for each column after the
    // first, plus one label width. For example, left 5, three columns at pitch 70 and width 66
    // give 5 + 140 + 66 = 211 mm, which is refused on a 210 mm page.
    const double right = s.leftMm + (s.columns - 1) * s.pitchXMm + s.labelWidthMm;
    if (right > s.pageWidthMm + slack)
        return refuse("Ed_Col", QString::fromUtf8("As etiquetas passam da largura da página (%1 mm de %2 mm)!")
                                    .arg(mm(right), mm(s.pageWidthMm)));
    const double bottom = s.topMm + (s.rows - 1) * s.pitchYMm + s.labelHeightMm;
    if (bottom > s.pageHeightMm + slack)
        return refuse("Ed_Epc", QString::fromUtf8("As etiquetas passam da altura da página (%1 mm de %2 mm)!")
                                    .arg(mm(bottom), mm(s.pageHeightMm)));
    // The range text is built from the same constants the two checks below use.
    const QString range = QStringLiteral("entre %1 e %2 pontos!").arg(kFontMinPt).arg(kFontMaxPt);
    if (s.fontMaxPt < kFontMinPt || s.fontMaxPt > kFontMaxPt)
        return refuse("Ed_FonMax", QString::fromUtf8("A fonte máxima deve estar ") + range);
    if (s.fontMinPt < kFontMinPt || s.fontMinPt > kFontMaxPt)
        return refuse("Ed_FonMin", QString::fromUtf8("A fonte mínima deve estar ") + range);
    // This is compared only after both sizes are known to lie within the range.
    if (s.fontMinPt > s.fontMaxPt)
        return refuse("Ed_FonMin", QString::fromUtf8("A fonte mínima não pode ser maior que a máxima!"));
    return {};
}
