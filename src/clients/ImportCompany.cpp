// ClientImport::companyOf: the company's register as an import takes it,
// the same for the window and the command line.
#include "clients/ClientImport.h"

#include "companies/CompanyOptions.h"
#include "core/AppCodes.h"
#include "storage/Table.h"

namespace ClientImport {

// When no TbEmp row has the code, the flags and state stay as Company starts them, and only the
// code is set.
Company companyOf(const QString &tabelasDir, int code)
{
    Company company;
    company.code = code;
    Table companies;
    companies.setDirectory(tabelasDir);
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    if (companies.locate(QStringLiteral("cod_emp"), {code})) {
        const CompanyOptions options(companies.asString(QStringLiteral("cfg_emp")), companies.asString(QStringLiteral("lfc_emp")));
        company.automaticCodes = options.cfgFlag(CompanyOptions::CodCli);
        company.supplierLink = options.cfgFlag(CompanyOptions::SupplierLink);
        company.state = companies.asString(QStringLiteral("uf_emp")).trimmed();
    }
    // The withholding flag depends only on whether the named application is installed, not on the
    // company's row.
    company.withholding = ApplicationInstalled(QStringLiteral("Trade.exe"));
    Table interest;
    interest.setDirectory(tabelasDir);
    interest.setTableName(QStringLiteral("TbJur"));
    interest.open();
    // Every TbJur row's code is collected, whichever company is asked for.
    for (interest.first(); !interest.eof(); interest.next())
        company.interestTables.insert(int(interest.asInt(QStringLiteral("cod_jur"))));
    return company;
}

} // namespace ClientImport
