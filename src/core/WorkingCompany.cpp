#include "core/WorkingCompany.h"

#include "core/BackupMarker.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "core/Busy.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/StorageEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace WorkingCompany {

namespace {

QString code3(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

void clearCompany()
{
    SessionValues &s = Session::values();
    s.CompanyCode = s.CentralCode = 0;
    s.CompanyDir.clear();
    s.CentralDir.clear();
}

// A stale marker of a killed backup is settled and removed here, so it
// does not shut the company out until the next backup of it.
bool hasBackupMarker(const QString &dir) { return BackupMarker::blocks(dir, Session::values().ProgramDir); }

// Writes emp_opr of the current operator record; false when the record
// refuses the edit (another computer holds it).
bool storeChoice(Table &operators, int code)
{
    try {
        operators.edit();
        if (operators.state() != Table::State::Edit)
            return false;
        operators.setValue(QStringLiteral("emp_opr"), code);
        operators.post();
        operators.flush();
        return true;
    } catch (const DbError &) {
        if (operators.state() == Table::State::Edit)
            operators.cancel();
        return false;
    }
}

// The working company as it stood before a switch.
struct OpenCompany
{
    int code = 0;
    int central = 0;
    QString dir;
    QString centralDir;
    bool moduleOpen = false;
};

} // namespace

void CloseWorkingCompany()
{
    TTabEmpresa::replace(nullptr);
    OpenTableRegister::renew();
    clearCompany();
    emit SessionEvents::instance().companyChanged(QString());
    emit SessionEvents::instance().companyModuleCreated();
}

namespace {

// A switch whose company data module failed to open goes back to the
// company open before it, so that the session values, the module and the
// status panel all name the company really open; with none open before, or
// when that one cannot be opened again either (or a backup holds it now),
// the run goes on without a working company.
void reopen(const OpenCompany &before)
{
    if (before.moduleOpen && before.code > 0 && !hasBackupMarker(before.dir)) {
        SessionValues &s = Session::values();
        s.CompanyCode = before.code;
        s.CentralCode = before.central;
        s.CompanyDir = before.dir;
        s.CentralDir = before.centralDir;
        auto *module = new TTabEmpresa;
        TTabEmpresa::replace(module);
        const bool opened = module->create(before.code, before.central == before.code ? 0 : before.central);
        OpenTableRegister::renew();
        if (opened)
            return;
    }
    CloseWorkingCompany();
}

} // namespace

QString statusText(int code, const QString &name) { return code3(code) + QStringLiteral(" - ") + name; }

QString companyDir(int code)
{
    return PathCase::resolve(Session::values().ProgramDir, QStringLiteral("Tabelas")) + QLatin1Char('/') + code3(code);
}

bool makeCompanyDir(const QString &dir)
{
    if (StorageEngine::serverOf(dir))
        return true;
    QDir().mkpath(dir);
    return QFileInfo(dir).isDir();
}

bool LocateSessionOperator()
{
    if (OperatorService::findSessionOperator())
        return true;
    Messages::plain(QStringLiteral("Operador não encontrado : ") + Session::values().OperatorName);
    return false;
}

bool SelectCurrentCompany(const RegisterSteps *steps)
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return false;
    Table &companies = global->TbEmp;
    SessionValues &s = Session::values();
    if (steps && companies.asInt(QStringLiteral("cod_emp")) == s.CompanyCode && !companies.isEmpty()) {
        Messages::plain(QStringLiteral("Esta empresa já está selecionada!"));
        return false;
    }
    companies.refresh();
    global->TbOpr.refresh();
    if (companies.isEmpty()) {
        Messages::plain(QStringLiteral("Não há empresas para selecionar!"));
        clearCompany();
        emit SessionEvents::instance().companyChanged(QString());
        return false;
    }
    const int code = int(companies.asInt(QStringLiteral("cod_emp")));
    const int cen = int(companies.asInt(QStringLiteral("cen_emp")));
    const int central = cen == 0 ? code : cen;
    const QString name = companies.asString(QStringLiteral("nom_emp")).trimmed();
    const QString ownDir = companyDir(code);
    const QString centralDir = companyDir(central);

    if (central >= 1)
        makeCompanyDir(centralDir);
    if (!makeCompanyDir(ownDir)) {
        Messages::plain(QStringLiteral("Não foi possível criar o diretório da empresa!"));
        return false;
    }
    if (hasBackupMarker(ownDir)) {
        Messages::plain(QStringLiteral("Empresa está em processo de backup. Seleção não disponível!"));
        return false;
    }
    if (steps && steps->setWindowEnabled)
        steps->setWindowEnabled(false);
    const auto enableWindow = qScopeGuard([steps] {
        if (steps && steps->setWindowEnabled)
            steps->setWindowEnabled(true);
    });
    BusyScope cursor;

    // Nothing of the previous company stays open once the operator's choice
    // stops naming it, so a backup of that company never misses this run.
    const OpenCompany before{s.CompanyCode, s.CentralCode, s.CompanyDir, s.CentralDir, TTabEmpresa::instance() != nullptr};
    OpenTableRegister::renew();
    TTabEmpresa::replace(nullptr);

    // The choice names the new company before anything of it opens: a
    // backup that claims the company's marker from here on counts this
    // operator in and refuses, and one that claimed it earlier is seen here.
    // Without the operator's own record the choice is not remembered: it
    // must never land in another operator's record.
    const bool located = LocateSessionOperator();
    const int previousChoice = located ? int(global->TbOpr.asInt(QStringLiteral("emp_opr"))) : 0;
    const bool stored = located && storeChoice(global->TbOpr, code);
    const auto backOff = [&] {
        if (stored && LocateSessionOperator())
            storeChoice(global->TbOpr, previousChoice);
        reopen(before);
    };
    if (hasBackupMarker(ownDir)) {
        Messages::plain(QStringLiteral("Empresa está em processo de backup. Seleção não disponível!"));
        backOff();
        return false;
    }

    s.CompanyCode = code;
    s.CentralCode = central;
    s.CompanyDir = ownDir;
    s.CentralDir = centralDir;
    auto *module = new TTabEmpresa;
    TTabEmpresa::replace(module);
    const bool opened = module->create(code, cen);
    OpenTableRegister::renew();
    if (!opened) {
        backOff();
        return false;
    }
    emit SessionEvents::instance().companyChanged(statusText(code, name));
    return stored || !located;
}

bool SelectFromRegister(const std::function<void()> &beforeSwitch, const RegisterSteps &steps)
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return false;
    Table &companies = global->TbEmp;
    if (companies.asInt(QStringLiteral("cod_emp")) != Session::values().CompanyCode) {
        if (!LocateSessionOperator())
            return false;
        if (!levelAllows(int(global->TbOpr.asInt(QStringLiteral("niv_opr"))), int(companies.asInt(QStringLiteral("niv_emp"))))) {
            Messages::plain(QStringLiteral("Operador com Nível não permitido para acessar esta empresa!"));
            return false;
        }
        if (beforeSwitch)
            beforeSwitch();
    }
    return SelectCurrentCompany(&steps);
}

bool RestoreOperatorCompany()
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return false;
    SessionValues &s = Session::values();
    Table &companies = global->TbEmp;
    Table &operators = global->TbOpr;
    s.CompanyDir.clear();
    s.CentralDir.clear();
    bool restored = false;
    const int stored = int(operators.asInt(QStringLiteral("emp_opr")));
    if (stored != 0) {
        companies.setIndexFieldNames(QStringLiteral("cod_emp"));
        if (!companies.locate(QStringLiteral("cod_emp"), {stored})) {
            Messages::information(QStringLiteral("Empresa selecionada não encontrada!\r\nSelecione outra para trabalho."));
        } else {
            const int code = int(companies.asInt(QStringLiteral("cod_emp")));
            const int cen = int(companies.asInt(QStringLiteral("cen_emp")));
            s.CompanyCode = code;
            const bool there = makeCompanyDir(companyDir(code));
            s.CentralCode = cen;
            if (cen >= 1)
                makeCompanyDir(companyDir(cen));
            else
                s.CentralCode = code;
            if (there) {
                if (hasBackupMarker(companyDir(code))) {
                    Messages::warning(QStringLiteral("A empresa selecionada está em processo de backup!\r\n"
                                                     "Empresa temporariamente não disponível."));
                } else {
                    s.CompanyDir = companyDir(code);
                    s.CentralDir = companyDir(s.CentralCode);
                    emit SessionEvents::instance().companyChanged(
                        statusText(code, companies.asString(QStringLiteral("nom_emp")).trimmed()));
                    restored = true;
                }
            }
        }
    }
    if (!SelectCurrentCompany()) {
        // The login does not go on: nothing of the company stays switched to.
        CloseWorkingCompany();
        return false;
    }
    if (!restored) {
        clearCompany();
        emit SessionEvents::instance().companyChanged(QString());
        if (!LocateSessionOperator() || !storeChoice(operators, 0))
            return false;
    }
    return true;
}

} // namespace WorkingCompany
