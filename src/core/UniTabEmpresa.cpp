/*
 * Builds the company data module, which holds six tables that are named at construction and given
 * lock and unlock handlers. create() then places each table in the company's folder or its central
 * company's folder and has the global structure verify them. One running instance is kept by a
 * function-local owner: replace() frees the old module before adopting the new one, and instance()
 * hands out a raw pointer to it. create() needs the global module to exist first, because it takes
 * the tables' root folder and the dictionary from it.
 */
#include "core/UniTabEmpresa.h"

#include "core/GlobalStructure.h"
#include "core/ProgressText.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/UniTabPadroes.h"
#include "core/Busy.h"

#include <memory>

namespace {

std::unique_ptr<TTabEmpresa> &current()
{
    // The static owner is made on first call and frees whatever it holds at program end, unless
    // replace(nullptr) freed it earlier.
    static std::unique_ptr<TTabEmpresa> module;
    return module;
}

// The code becomes a three-digit, zero-padded folder name: code 7 under "T/" gives "T/007/".
QString codeDir(const QString &tabelas, int code)
{
    return tabelas + QStringLiteral("%1/").arg(code, 3, 10, QLatin1Char('0'));
}

using RecordLocking::lockEvent;
using RecordLocking::unlockEvent;

} // namespace

TTabEmpresa::TTabEmpresa()
{
    const QList<QPair<Table *, const char *>> tables{
        {&TbCli, "TbCli"}, {&TbCli2, "TbCli2"}, {&TbSitua, "TbSitua"},
        {&TbFor, "TbFor"}, {&TbTit, "TbTit"}, {&TbLog, "TbLog"},
    };
    for (const auto &[table, name] : tables) {
        table->setObjectName(QString::fromLatin1(name));
        table->setTableName(QString::fromLatin1(name));
    }
    attachEvents();
}

TTabEmpresa::~TTabEmpresa() = default;

TTabEmpresa *TTabEmpresa::instance() { return current().get(); }

void TTabEmpresa::replace(TTabEmpresa *module)
{
    // The first reset deletes the old module while the owner is null. reset(module) alone would
    // point at the new module before deleting the old one.
    current().reset();
    current().reset(module);
}

bool TTabEmpresa::create(int code, int central)
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return false;
    const QString tabelas = global->tabelasDir();
    companyDir_ = codeDir(tabelas, code);
    // A central code below 1 means none, so every table stays in the company's own folder.
    // Otherwise TbCli, TbCli2, TbSitua and TbFor come from the central company's folder, while
    // TbTit and TbLog stay per company.
    centralDir_ = central >= 1 ? codeDir(tabelas, central) : companyDir_;
    for (Table *t : {&TbCli, &TbCli2, &TbSitua, &TbFor})
        t->setDirectory(centralDir_);
    for (Table *t : {&TbTit, &TbLog})
        t->setDirectory(companyDir_);

    BusyScope cursor;
    GlobalStructure structure(global->Dictionary, Session::values().ProgramDir);
    // A failed check returns false before the creation signal, and the progress text is not
    // cleared.
    if (!structure.checkCompanyTables(companyDir_, centralDir_))
        return false;
    emit SessionEvents::instance().companyModuleCreated();
    Progress::show(QString());
    return true;
}

void TTabEmpresa::attachEvents()
{
    // TbCli takes its lock only on edit and delete; it has no insert handler.
    TbCli.beforeEdit = TbCli.beforeDelete = lockEvent(QStringLiteral("TbCli"));
    TbCli.afterPost = TbCli.afterCancel = TbCli.afterDelete = unlockEvent(QStringLiteral("TbCli"));
    TbCli.afterOpen = [](Table &t) {
        for (const FieldDef &field : t.fieldDefs()) {
            // The field name is compared case-insensitively. A Number or Currency field named
            // "cod_cli" is left unformatted, like any other kind.
            if ((field.kind == FieldKind::Number || field.kind == FieldKind::Currency)
                && field.name.compare(QLatin1String("COD_CLI"), Qt::CaseInsensitive) != 0)
                t.setDisplayFormat(field.name, QStringLiteral("#,0.00"));
            else if (field.kind == FieldKind::Date || field.kind == FieldKind::Timestamp)
                t.setDisplayFormat(field.name, QStringLiteral("dd/mm/yyyy"));
        }
    };
    // TbTit locks on insert and edit but has no delete handlers, so a delete neither locks nor
    // unlocks.
    TbTit.beforeInsert = TbTit.beforeEdit = lockEvent(QStringLiteral("TbTit"));
    TbTit.afterPost = TbTit.afterCancel = unlockEvent(QStringLiteral("TbTit"));
    TbLog.beforeInsert = TbLog.beforeEdit = TbLog.beforeDelete = lockEvent(QStringLiteral("TbLog"));
    TbLog.afterPost = TbLog.afterCancel = TbLog.afterDelete = unlockEvent(QStringLiteral("TbLog"));
    TbSitua.beforeEdit = lockEvent(QStringLiteral("TbSitua"));
    TbSitua.afterPost = TbSitua.afterCancel = unlockEvent(QStringLiteral("TbSitua"));
}
