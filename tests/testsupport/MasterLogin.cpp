/*
 * Sets up a session logged in as MASTER over a test installation: it resets the session, points it
 * at the installation's folders, creates the global data module while ScriptedMessages answers the
 * start-up boxes, then fills in the operator. StoredRows reads rows through a Table cursor of its
 * own.
 */
#include "testsupport/MasterLogin.h"

#include "core/Session.h"
#include "core/UniKernix.h"
#include "storage/Table.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"

std::unique_ptr<TTabPadroes> loginMaster(const TempInstallation &inst)
{
    Session::reset();
    SessionValues &s = Session::values();
    s.ExeDir = inst.exeDir();
    s.ProgramDir = inst.dataRoot();
    // A new installation says its operators were created again.
    ScriptedMessages startUp;
    auto global = std::make_unique<TTabPadroes>();
    if (!global->create())
        return nullptr;
    s.OperatorName = QStringLiteral("MASTER");
    s.OperatorPassword = Kernix::Converte(QStringLiteral("ZELNOK"), 8).left(8);
    s.OperatorCode = 1;
    s.OperatorLevel = 0;
    return global;
}

MasterInstallation::~MasterInstallation()
{
    // The module goes before the session it was created under.
    global.reset();
    Session::reset();
}

namespace StoredRows {

QVariant value(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    // The row is found by locate, and no match gives a null QVariant.
    return t.locate(keyField, {key}) ? t.value(field) : QVariant();
}

int count(const QString &dir, const QString &table)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    return t.recordCount();
}

} // namespace StoredRows
