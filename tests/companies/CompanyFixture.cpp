/*
 * Sets up a throwaway installation, logs MASTER in to get the global data module, and helps tests
 * add, select and read back company records. addCompany and work move the module's own TbEmp
 * cursor. stored and companyExists open a separate Table on the tables directory, so they read
 * what was posted rather than what that cursor holds. start must return true before any helper
 * that uses global_.
 */
#include "CompanyFixture.h"

#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "core/WorkingCompany.h"
#include "storage/Table.h"
#include "testsupport/MasterLogin.h"

CompanyFixture::CompanyFixture() : inst_(std::make_unique<TempInstallation>()) {}

CompanyFixture::~CompanyFixture()
{
    // Clears the working-company module and renews the open-table register before global_ goes,
    // then resets the session, so one test's login does not reach the next.
    TTabEmpresa::replace(nullptr);
    OpenTableRegister::renew();
    global_.reset();
    Session::reset();
}

bool CompanyFixture::start()
{
    if (!inst_->initData())
        return false;
    global_ = loginMaster(*inst_);
    return global_ != nullptr;
}

void CompanyFixture::addCompany(int code, const QString &name, int headOffice, int central)
{
    Table &t = global_->TbEmp;
    t.append();
    t.setValue(QStringLiteral("cod_emp"), code);
    t.setValue(QStringLiteral("nom_emp"), name);
    t.setValue(QStringLiteral("mat_emp"), headOffice);
    t.setValue(QStringLiteral("cen_emp"), central);
    t.setValue(QStringLiteral("niv_emp"), 9);
    t.setValue(QStringLiteral("tip_emp"), QStringLiteral("G"));
    t.post();
}

bool CompanyFixture::work(int code)
{
    Table &t = global_->TbEmp;
    t.refresh();
    return t.locate(QStringLiteral("cod_emp"), {code}) && WorkingCompany::SelectCurrentCompany();
}

QString CompanyFixture::companyDir(int code) const
{
    // The code is zero-padded to three digits: code 5 gives tabelasDir() followed by "005".
    return inst_->tabelasDir() + QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0'));
}

QVariant CompanyFixture::stored(int code, const QString &field) const
{
    Table t;
    t.setDirectory(inst_->tabelasDir());
    t.setTableName(QStringLiteral("TbEmp"));
    t.open();
    return t.locate(QStringLiteral("cod_emp"), {code}) ? t.value(field) : QVariant();
}

bool CompanyFixture::companyExists(int code) const
{
    Table t;
    t.setDirectory(inst_->tabelasDir());
    t.setTableName(QStringLiteral("TbEmp"));
    t.open();
    return t.locate(QStringLiteral("cod_emp"), {code});
}
