/*
 * Decides whether the logged-in operator may use a right of a module, from the module list TbMod
 * and the level rights TbNiv on the global data module. When the level refuses, the
 * SupervisorOverride seam has the last word; until a real one is installed, NoOverride refuses
 * every release. Also tells whether a backup marker blocks access, and whether a table has an
 * index on a given field.
 */
#include "core/ModuleRights.h"

#include "core/BackupMarker.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/PathCase.h"
#include "storage/Table.h"

#include <QFileInfo>

namespace {
class NoOverride : public SupervisorOverride
{
public:
    bool release(int, const QString &) override { return false; }
};
} // namespace

template <>
SupervisorOverride &Seam<SupervisorOverride>::fallback()
{
    static NoOverride none;
    return none;
}

namespace ModuleRights {

bool moduleRight(int position, const QString &module)
{
    TTabPadroes *global = TTabPadroes::instance();
    bool known = false;
    if (global) {
        global->TbMod.setIndexFieldNames(QStringLiteral("cod_mod"));
        known = global->TbMod.locate(QStringLiteral("cod_mod"), {module});
    }
    // An unknown module is refused outright with an error box, before the level or the supervisor
    // is asked; so is every module when the global data module is missing.
    if (!known) {
        Messages::error(QStringLiteral("Módulo não disponível.\r\nAcesso negado."));
        return false;
    }
    if (levelGrants(Session::values().OperatorLevel, position, module))
        return true;
    return Seam<SupervisorOverride>::get().release(position, module);
}

bool levelGrants(int level, int position, const QString &module)
{
    if (level == 0)
        return true;
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return false;
    Table &levels = global->TbNiv;
    // The filter is switched off first so a filter left on TbNiv elsewhere cannot hide the level's
    // record.
    levels.setFiltered(false);
    levels.setIndexFieldNames(QStringLiteral("cod_niv;mod_niv"));
    if (!levels.locate(QStringLiteral("cod_niv;mod_niv"), {level, module}))
        return false;
    const QString rights = levels.asString(QStringLiteral("ace_niv"));
    // ace_niv holds one flag per position, counted from 1: with rights "SNSN", position 3 is 'S'
    // and granted, position 2 is 'N', and position 0 or 5 falls outside and is refused.
    return position >= 1 && position <= rights.size() && rights[position - 1] == QLatin1Char('S');
}

bool backupRunning()
{
    const SessionValues &session = Session::values();
    // The global tables folder is looked up by name in whatever letter case it has on disk.
    const QString tabelas = PathCase::resolve(session.ProgramDir, QStringLiteral("Tabelas"));
    const bool running = BackupMarker::blocks(tabelas, session.ProgramDir)
                         || (!session.CompanyDir.isEmpty() && BackupMarker::blocks(session.CompanyDir, session.ProgramDir));
    if (running)
        Messages::warning(QStringLiteral("Backup está sendo processado. Acesso não disponível!"));
    return running;
}

bool columnHasIndex(Table &table, const QString &fieldName)
{
    table.refresh();
    const QString wanted = fieldName.toUpper();
    // Each index's fields are joined by ';' and compared in upper case, so for "nom_cli" an index
    // on nom_cli matches but one on nom_cli;cod_cli does not.
    for (const IndexDef &index : table.indexDefs())
        if (index.fields.join(QLatin1Char(';')).toUpper() == wanted)
            return true;
    return false;
}

} // namespace ModuleRights
