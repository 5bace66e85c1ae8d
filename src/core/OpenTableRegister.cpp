/*
 * Keeps a list of (table, window) pairs so a table object used by several windows is opened once
 * and closed only after its last window leaves. openWindowTables opens a table only when no entry
 * refers to it yet, and records one entry per table for the window even when the table was already
 * open. closeWindowTables closes the window's tables that no other window still refers to, then
 * drops that window's entries. The register lives in a process-wide unique_ptr that renew swaps
 * for an empty one.
 */
#include "core/OpenTableRegister.h"

#include "core/ProgressText.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "core/Busy.h"
#include "storage/DbError.h"
#include "storage/Table.h"

#include <memory>

namespace {
std::unique_ptr<OpenTableRegister> &current()
{
    static std::unique_ptr<OpenTableRegister> reg = std::make_unique<OpenTableRegister>();
    return reg;
}
} // namespace

OpenTableRegister &OpenTableRegister::instance() { return *current(); }

void OpenTableRegister::renew() { current() = std::make_unique<OpenTableRegister>(); }

bool OpenTableRegister::isRegistered(const Table *table) const
{
    for (const TInfo &info : entries_)
        if (info.table == table)
            return true;
    return false;
}

bool OpenTableRegister::openWindowTables(const QString &window, const QList<TTabela> &tables)
{
    BusyScope cursor;
    try {
        for (const TTabela &entry : tables) {
            // Only the first window to need a table opens it; later windows just add their entry
            // below.
            if (!isRegistered(entry.table)) {
                QString description = entry.tableName;
                // The progress text shows the dictionary's description when the global data module
                // exists, otherwise the raw table name.
                if (TTabPadroes *global = TTabPadroes::instance())
                    description = global->Dictionary.tableDescription(entry.tableName);
                Progress::show(QStringLiteral("Abrindo ") + description);
                // Closed first so the name and directory set next take effect on the open that
                // follows.
                entry.table->close();
                entry.table->setTableName(entry.tableName);
                entry.table->setDirectory(entry.directory);
                entry.table->open();
                Progress::show(QString());
            }
            entries_.append({entry.table, window});
        }
    } catch (const DbError &e) {
        // On a failure, entries already appended for earlier tables of the list stay registered;
        // the cursor is restored before the error is shown.
        cursor.restore();
        Progress::show(QString());
        Kernix::TrataErro(QStringLiteral("Não foi possível abrir tabelas para o form  ") + window, e.message());
        return false;
    }
    Progress::show(QString());
    return true;
}

bool OpenTableRegister::closeWindowTables(const QString &window)
{
    if (entries_.isEmpty())
        return true;
    BusyScope cursor;
    // Window names are compared without letter case throughout, so "FrmCli" and "FRMCLI" are the
    // same window.
    const QString name = window.toUpper();
    try {
        for (const TInfo &info : entries_) {
            if (info.window.toUpper() != name)
                continue;
            // A table stays open while any entry of another window refers to it; a second entry of
            // this same window does not keep it open.
            bool shared = false;
            for (const TInfo &other : entries_)
                shared |= other.table == info.table && other.window.toUpper() != name;
            if (!shared)
                info.table->close();
        }
    } catch (const DbError &e) {
        cursor.restore();
        Kernix::TrataErro(QStringLiteral("Não foi possível fechar tabelas para o form ") + window, e.message());
        return false;
    }
    // Entries are dropped only after every close succeeded; a failed close returns early and
    // leaves all of the window's entries in place.
    entries_.removeIf([&](const TInfo &info) { return info.window.toUpper() == name; });
    return true;
}
