/*
 * Writes the fixed old-format installation that the migration tests start from, using
 * writeOldTable. It also returns the values that tests compare migrated rows against. write()
 * builds Tabelas/ with the shared tables and the folders 001 and 002, using different code pages
 * for different tables. clients(), notes() and logMemo() return the same data that write() stores.
 */
#include "OldInstallation.h"
#include "OldTableWriter.h"

extern "C" {
#include <paradox.h>
}

#include <QDate>
#include <QDir>

namespace {

// Company 001's client layout, used by writeClients for every rewrite. Rows passed in must give
// these six columns in this order, using nulls where a value is absent.
const QList<OldField> kClientFields{{"cod_cli", pxfLong, 4},     {"nom_cli", pxfAlpha, 60}, {"cid_cli", pxfAlpha, 30},
                                    {"ani_cli", pxfDate, 4},     {"abt_cli", pxfCurrency, 8},
                                    {"ASS_OPR", pxfLong, 4}};

} // namespace

namespace OldInstallation {

QString clientsFile(const QString &root, const QString &company)
{
    return root + QStringLiteral("Tabelas/") + company + QStringLiteral("/TBCLI.DB");
}

QList<QVariantList> clients()
{
    // Client 2 has only a name and a city. Client 5 has a leap-day date and a zero amount rather
    // than a null.
    return {
        {1, QString::fromUtf8("JOÃO DA SILVA"), QString::fromUtf8("SÃO PAULO"), QDate(1970, 5, 17), 12.5, 3},
        {2, QString::fromUtf8("ÂNGELA MÜLLER"), QString::fromUtf8("JUNDIAÍ"), QVariant(), QVariant(), QVariant()},
        {5, QString::fromUtf8("CAIO"), QVariant(), QDate(2000, 2, 29), 0.0, QVariant()},
    };
}

QList<QVariantList> notes()
{
    QString memo;
    // Twenty copies make the first memo much longer than the 30 bytes that TBCLI2's record gives
    // the field. The second memo, "curta", is short.
    for (int i = 0; i < 20; ++i)
        memo += QString::fromUtf8("Cliente desde a fundação, prefere correspondência às terças. ");
    return {{1, memo}, {2, QString::fromUtf8("curta")}};
}

QString logMemo()
{
    // Eight copies with CRLF line ends, so the migrated text must keep both the length and the
    // line breaks.
    return QString::fromUtf8("13/12/2026 10:00 ETIQUETAS: 120 clientes, ORDEM: CEP\r\n").repeated(8);
}

void writeClients(const QString &root, const QList<QVariantList> &rows, int codePage)
{
    // Always rewrites company 001. Company 002's file is written only by write().
    writeOldTable(clientsFile(root, QStringLiteral("001")), kClientFields, rows, codePage);
}

void write(const QString &root)
{
    const QString tabelas = root + QStringLiteral("Tabelas/");
    QDir().mkpath(tabelas + QStringLiteral("001"));
    QDir().mkpath(tabelas + QStringLiteral("002"));
    // cen_emp is null in both rows, and xyz_emp is a field the migration is expected to report as
    // ignored.
    writeOldTable(tabelas + QStringLiteral("TBEMP.DB"),
                  {{"cod_emp", pxfLong, 4}, {"nom_emp", pxfAlpha, 80}, {"cid_emp", pxfAlpha, 30}, {"cen_emp", pxfLong, 4},
                   {"xyz_emp", pxfAlpha, 10}},
                  {{1, QString::fromUtf8("PAPELARIA AÇORES LTDA"), QString::fromUtf8("SÃO PAULO"), QVariant(), QStringLiteral("velho")},
                   {2, QString::fromUtf8("FILIAL CAMPINAS"), QStringLiteral("CAMPINAS"), QVariant(), QVariant()}},
                  850);
    // Written in cp1252. The passwords here are not expected back after migration.
    writeOldTable(tabelas + QStringLiteral("TbOpr.db"),
                  {{"cod_opr", pxfLong, 4}, {"nom_opr", pxfAlpha, 20}, {"sen_opr", pxfAlpha, 8}, {"niv_opr", pxfShort, 2},
                   {"emp_opr", pxfLong, 4}, {"dep_opr", pxfAlpha, 20}, {"imp_opr", pxfAlpha, 40}, {"frs_opr", pxfAlpha, 1}},
                  {{1, QStringLiteral("MASTER"), QStringLiteral("X#9!a"), 9, 1, QString::fromUtf8("DIREÇÃO"), QStringLiteral("EPSON LX-300"), QStringLiteral("S")},
                   {2, QString::fromUtf8("JOSÉ"), QStringLiteral("qq"), 3, 2, QVariant(), QVariant(), QStringLiteral("N")}},
                  1252);
    // Written with PIMACO first, so reading ordered by nom_etq shows whether an order is applied.
    writeOldTable(tabelas + QStringLiteral("TBETQ.DB"),
                  {{"nom_etq", pxfAlpha, 40}, {"qcl_etq", pxfShort, 2}, {"epc_etq", pxfShort, 2}, {"lge_etq", pxfNumber, 8}},
                  {{QStringLiteral("PIMACO 3 COLUNAS"), 3, 10, 10.16}, {QString::fromUtf8("FORMULÁRIO CONTÍNUO"), 1, 6, 8.9}}, 850);
    writeOldTable(tabelas + QStringLiteral("TbMod.DB"), {{"cod_mod", pxfAlpha, 10}}, {{QStringLiteral("VELHO")}}, 850);
    writeClients(root, clients());
    // The field names are upper-case here, unlike the mixed case the tests use when reading.
    writeOldTable(tabelas + QStringLiteral("001/TBCLI2.DB"), {{"COD_CLI", pxfLong, 4}, {"OBS_CLI", pxfMemoBLOb, 30}}, notes(), 850);
    writeOldTable(tabelas + QStringLiteral("001/TbLog.DB"), {{"mem_log", pxfMemoBLOb, 20}}, {{logMemo()}}, 850);
    writeOldTable(clientsFile(root, QStringLiteral("002")),
                  {{"cod_cli", pxfLong, 4}, {"nom_cli", pxfAlpha, 60}},
                  {{1, QString::fromUtf8("LOJA DO ZÉ")}, {2, QString::fromUtf8("CONFECÇÕES ÍRIS")}}, 1252);
}

} // namespace OldInstallation
