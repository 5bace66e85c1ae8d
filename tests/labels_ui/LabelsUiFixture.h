#pragma once

#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"

#include <memory>

// A new installation with the global data module started and MASTER (level
// 0) logged in; company tells whether a working company is chosen.
class LabelsUiFixture : public MasterInstallation
{
public:
    bool start(bool company = true)
    {
        if (!MasterInstallation::start())
            return false;
        SessionValues &s = Session::values();
        if (company)
            s.CompanyDir = s.CentralDir = inst.tabelasDir() + QStringLiteral("001/");
        return true;
    }
    ~LabelsUiFixture() { OpenTableRegister::renew(); }

    // The stored models, read through a cursor of their own: name -> field.
    QVariant stored(const QString &name, const QString &field) const
    {
        return StoredRows::value(inst.tabelasDir(), QStringLiteral("Tbetq"), QStringLiteral("nom_etq"), name, field);
    }
    int count() const { return StoredRows::count(inst.tabelasDir(), QStringLiteral("Tbetq")); }
};
