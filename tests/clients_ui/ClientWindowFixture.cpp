/*
 * Sets up a temporary installation, logs MASTER in, writes company 1 into TbEmp with the requested
 * client register flags, and makes it the working company. The write and read helpers each open
 * their own Table on the company's files, bypassing the tables the running windows hold, so they
 * act as another computer would. The destructor tears down the company tables, the open-table
 * register, the global tables and the session, in that order.
 */
#include "ClientWindowFixture.h"

#include "companies/CompanyOptions.h"
#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "core/WorkingCompany.h"
#include "storage/Table.h"
#include "testsupport/MasterLogin.h"

ClientWindowFixture::ClientWindowFixture() = default;

ClientWindowFixture::~ClientWindowFixture()
{
    TTabEmpresa::replace(nullptr);
    OpenTableRegister::renew();
    global_.reset();
    Session::reset();
}

bool ClientWindowFixture::start(bool automaticCodes, bool supplierLink)
{
    // Each stage returns false before the next begins. The destructor still runs its resets when
    // global_ was never set.
    if (!inst_.initData())
        return false;
    global_ = loginMaster(inst_);
    if (!global_)
        return false;
    CompanyOptions options = CompanyOptions::forNewCompany();
    // The two arguments become flags packed into cfg_emp and lfc_emp below.
    options.setCfgFlag(CompanyOptions::CodCli, automaticCodes);
    options.setCfgFlag(CompanyOptions::SupplierLink, supplierLink);
    Table &t = global_->TbEmp;
    t.append();
    t.setValue(QStringLiteral("cod_emp"), 1);
    t.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA TESTE"));
    t.setValue(QStringLiteral("uf_emp"), QStringLiteral("PR"));
    t.setValue(QStringLiteral("niv_emp"), 9);
    t.setValue(QStringLiteral("tip_emp"), QStringLiteral("G"));
    t.setValue(QStringLiteral("cfg_emp"), options.cfg());
    t.setValue(QStringLiteral("lfc_emp"), options.lfc());
    t.post();
    // Company 1 is made the current record again after posting, before SelectCurrentCompany runs.
    // Both steps must succeed for start to report true.
    return t.locate(QStringLiteral("cod_emp"), {1}) && WorkingCompany::SelectCurrentCompany();
}

// Company 1's folder inside the tables directory.
QString ClientWindowFixture::centralDir() const { return inst_.tabelasDir() + QStringLiteral("001/"); }

void ClientWindowFixture::addRow(const QString &table, const QVariantMap &fields)
{
    Table t;
    // TbJur (any case) lives in the shared tables directory; every other table lives in company
    // 1's folder.
    t.setDirectory(table.compare(QLatin1String("TbJur"), Qt::CaseInsensitive) == 0 ? inst_.tabelasDir() : centralDir());
    t.setTableName(table);
    t.open();
    t.append();
    // A QVariantMap iterates in key order, so fields are set alphabetically.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        t.setValue(it.key(), it.value());
    t.post();
}

void ClientWindowFixture::addClient(int code, const QString &name, const QVariantMap &fields)
{
    // code and name override any "cod_cli" or "nom_cli" already in fields.
    QVariantMap row = fields;
    row[QStringLiteral("cod_cli")] = code;
    row[QStringLiteral("nom_cli")] = name;
    addRow(QStringLiteral("TbCli"), row);
}

void ClientWindowFixture::setTitle(int field, const QString &title)
{
    Table t;
    t.setDirectory(centralDir());
    t.setTableName(QStringLiteral("TbTit"));
    t.open();
    // TbTit is used as a single row: it is appended on the first call and edited afterwards.
    if (t.isEmpty())
        t.append();
    else
        t.edit();
    // The field number is padded to two digits: 1 gives "C01_Tit", 12 gives "C12_Tit".
    t.setValue(QStringLiteral("C%1_Tit").arg(field, 2, 10, QLatin1Char('0')), title);
    t.post();
}

void ClientWindowFixture::setStored(int code, const QString &field, const QVariant &value)
{
    Table t;
    t.setDirectory(centralDir());
    t.setTableName(QStringLiteral("TbCli"));
    t.open();
    // An unknown code changes nothing and reports nothing.
    if (!t.locate(QStringLiteral("cod_cli"), {code}))
        return;
    t.edit();
    t.setValue(field, value);
    t.post();
}

QVariant ClientWindowFixture::stored(const QString &table, const QString &keyField, const QVariant &key,
                                     const QString &field) const
{
    // Read from the files on disk in company 1's folder, not through the windows' tables.
    return StoredRows::value(centralDir(), table, keyField, key, field);
}

int ClientWindowFixture::count(const QString &table) const { return StoredRows::count(centralDir(), table); }
