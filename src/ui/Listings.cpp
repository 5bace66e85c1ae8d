/*
 * Builds the client and company listings. Each refreshes its table and, when there are no rows,
 * shows a message and returns null. Otherwise it makes a ListingReport with fixed columns, the
 * working company's "NNN - name" and today's date, reads the rows, and opens the report in the
 * preview. workingCompany finds the company by its code and then puts the table's cursor back
 * where it was.
 */
#include "ui/Listings.h"

#include "core/Clock.h"
#include "ui/ListingReport.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "ui/UPreview.h"
#include "storage/Table.h"

#include <memory>

namespace Listings {

namespace {

// "NNN - name" of the working company, from the company table.
QString workingCompany(Table &companies)
{
    const SessionValues &s = Session::values();
    // With no working company, or a closed table, the company line is empty.
    if (s.CompanyCode <= 0 || !companies.isOpen())
        return {};
    // An empty table has no bookmark to keep, so -1 marks that nothing is restored. A found
    // company with code 7 gives "007 - " followed by its trimmed name.
    const qint64 here = companies.isEmpty() ? -1 : companies.bookmark();
    QString working;
    if (companies.locate(QStringLiteral("cod_emp"), {s.CompanyCode}))
        working = QStringLiteral("%1 - %2")
                      .arg(s.CompanyCode, 3, 10, QLatin1Char('0'))
                      .arg(companies.asString(QStringLiteral("nom_emp")).trimmed());
    if (here >= 0)
        companies.gotoBookmark(here);
    return working;
}

} // namespace

TFPreview *fListagem_Cli(Table &clients, QMdiArea *area)
{
    clients.refresh();
    if (clients.isEmpty()) {
        Messages::plain(QStringLiteral("Não há clientes para listar!"));
        return nullptr;
    }
    // The company line comes from the shared company table; without a defaults instance it stays
    // empty.
    TTabPadroes *global = TTabPadroes::instance();
    auto report = std::make_shared<ListingReport>(
        QStringLiteral("Clientes"), QStringLiteral("Listagem de Clientes"),
        global ? workingCompany(global->TbEmp) : QString(), Clocks::current().today(),
        QList<ListingReport::Column>{{QStringLiteral("cod_cli"), QStringLiteral("Código"), 6},
                                     {QStringLiteral("nom_cli"), QStringLiteral("Nome"), 26},
                                     {QStringLiteral("edr_cli"), QStringLiteral("Endereço"), 28},
                                     {QStringLiteral("cid_cli;uf_cli"), QStringLiteral("Cidade/UF"), 16},
                                     {QStringLiteral("cep_cli"), QStringLiteral("CEP"), 8},
                                     {QStringLiteral("tel_cli"), QStringLiteral("Telefone"), 11}});
    report->readRows(clients);
    return TFPreview::open(report, area);
}

TFPreview *fListagem_Emp(Table &companies, QMdiArea *area)
{
    companies.refresh();
    if (companies.isEmpty()) {
        Messages::plain(QStringLiteral("Não há empresas para listar!"));
        return nullptr;
    }
    // The listed table itself supplies the company line, and workingCompany leaves it on the
    // record it was on.
    const QString working = workingCompany(companies);
    auto report = std::make_shared<ListingReport>(
        QStringLiteral("Empresas"), QStringLiteral("Relação de Empresas"), working, Clocks::current().today(),
        QList<ListingReport::Column>{{QStringLiteral("cod_emp"), QStringLiteral("Código"), 6},
                                     {QStringLiteral("nom_emp"), QStringLiteral("Nome"), 30},
                                     {QStringLiteral("cid_emp"), QStringLiteral("Cidade"), 16},
                                     {QStringLiteral("uf_emp"), QStringLiteral("UF"), 4},
                                     {QStringLiteral("fon_emp"), QStringLiteral("Telefone"), 11},
                                     {QStringLiteral("cgc_emp"), QStringLiteral("CNPJ"), 15}});
    report->readRows(companies);
    return TFPreview::open(report, area);
}

} // namespace Listings
