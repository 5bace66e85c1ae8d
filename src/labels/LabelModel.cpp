#include "labels/LabelModel.h"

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
    return m;
}

int LabelModel::width() const
{
    const double perCm = pitch == QLatin1String("10") ? 4.0 : pitch == QLatin1String("20") ? 8.0 : 4.8;
    // The product of a two-decimal width is not exact in binary (8,5 x 4,8
    // comes out a hair under 40,8); a margin keeps whole results whole.
    return int(std::trunc(widthCm * perCm + 1e-9));
}

QList<QByteArray> LabelModel::pitchCodes(const ControlCodes &c) const
{
    if (pitch == QLatin1String("10"))
        return {c.Elite12On, c.Compr20Off};
    if (pitch == QLatin1String("20"))
        return {c.Elite12On, c.Compr20On};
    return {c.Elite12On};
}

QByteArray LabelModel::testPitchCode(const ControlCodes &c) const
{
    if (pitch == QLatin1String("10"))
        return c.Compr20Off;
    if (pitch == QLatin1String("20"))
        return c.Compr20On;
    return c.Elite12On;
}

QString LabelModel::refusal(QString *box) const
{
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
    if (width() <= 0)
        return refuse("Ed_lge", "A largura da etiqueta não comporta nenhum caractere!");
    return {};
}
