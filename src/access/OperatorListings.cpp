/*
 * Builds the report previews that list operators and access levels. Each one refreshes or opens
 * its table and stops with a message when the table is empty. Otherwise it hands TFPreview::open a
 * ListingReport with fixed columns, today's date and the working company heading. Both listings
 * get that heading from workingCompany.
 */
#include "access/OperatorListings.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "ui/ListingReport.h"
#include "ui/UPreview.h"

#include <memory>

namespace OperatorListings {

namespace {

// Gives the session company as its code padded to three digits and its trimmed name, so code 7
// named "Alfa " gives "007 - Alfa". It gives an empty string when no company is set, the data
// module is missing or TbEmp has no such code.
QString workingCompany()
{
    const SessionValues &s = Session::values();
    TTabPadroes *global = TTabPadroes::instance();
    if (s.CompanyCode <= 0 || !global)
        return {};
    // A local cursor on TbEmp, opened for this one lookup.
    Table companies;
    companies.setDirectory(global->tabelasDir());
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    if (!companies.locate(QStringLiteral("cod_emp"), {s.CompanyCode}))
        return {};
    return QStringLiteral("%1 - %2")
        .arg(s.CompanyCode, 3, 10, QLatin1Char('0'))
        .arg(companies.asString(QStringLiteral("nom_emp")).trimmed());
}

} // namespace

TFPreview *fListagem_Opr(Table &operators, QMdiArea *area)
{
    // Refreshed first, so the empty check and the rows read below see the table as it is stored
    // now.
    operators.refresh();
    if (operators.isEmpty()) {
        Messages::plain(QStringLiteral("Não há operadores para listar!"));
        return nullptr;
    }
    auto report = std::make_shared<ListingReport>(
        QStringLiteral("Operadores"), QStringLiteral("Relação de Operadores"), workingCompany(), Clocks::current().today(),
        QList<ListingReport::Column>{{QStringLiteral("cod_opr"), QStringLiteral("Código"), 6},
                                     {QStringLiteral("nom_opr"), QStringLiteral("Nome"), 20},
                                     {QStringLiteral("dep_opr"), QStringLiteral("Departamento"), 18},
                                     {QStringLiteral("fon_opr"), QStringLiteral("Telefone/Ramal"), 16},
                                     {QStringLiteral("nas_opr"), QStringLiteral("Nascimento"), 10},
                                     {QStringLiteral("niv_opr"), QStringLiteral("Nível"), 6}});
    report->readRows(operators);
    return TFPreview::open(report, area);
}

TFPreview *fListagem_Niv(const QString &tabelasDir, QMdiArea *area)
{
    Table levels;
    levels.setDirectory(tabelasDir);
    levels.setTableName(QStringLiteral("TbNiv"));
    levels.open();
    // Ordered by level and then module, so each level's modules come out together in the report.
    levels.setIndexFieldNames(QStringLiteral("cod_niv;mod_niv"));
    if (levels.isEmpty()) {
        Messages::plain(QStringLiteral("Não há níveis para listar!"));
        return nullptr;
    }
    auto report = std::make_shared<ListingReport>(
        QStringLiteral("Niveis"), QStringLiteral("Relação de Níveis de Acesso"), workingCompany(), Clocks::current().today(),
        QList<ListingReport::Column>{{QStringLiteral("cod_niv"), QStringLiteral("Nível"), 6},
                                     {QStringLiteral("mod_niv"), QStringLiteral("Módulo"), 20},
                                     {QStringLiteral("ace_niv"), QStringLiteral("Inc/Alt/Exc/Pes"), 12}});
    report->readRows(levels);
    return TFPreview::open(report, area);
}

} // namespace OperatorListings
