#pragma once

#include "core/UniTabPadroes.h"
#include "testsupport/TempInstallation.h"

#include <QString>
#include <QVariant>

#include <memory>

// The global data module started over inst's data root (a fresh session,
// the start-up's boxes answered) with MASTER, level 0, logged in as the
// login panel leaves it. Null when the module does not open.
std::unique_ptr<TTabPadroes> loginMaster(const TempInstallation &inst);

// A new installation built as `init` builds it, with MASTER logged in over
// it; the session is cleared when it goes.
struct MasterInstallation
{
    TempInstallation inst;
    std::unique_ptr<TTabPadroes> global;

    bool start()
    {
        if (!inst.initData())
            return false;
        global = loginMaster(inst);
        return global != nullptr;
    }
    ~MasterInstallation();
};

// Rows read back through a cursor of their own, as another computer sees them.
namespace StoredRows {
// One field of the row whose keyField holds key; null without the row.
QVariant value(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field);
int count(const QString &dir, const QString &table);
} // namespace StoredRows
