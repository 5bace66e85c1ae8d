#pragma once

#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"

#include <memory>

// A new installation with the global data module running and MASTER logged
// in, for the tests of the register windows' helpers.
struct RegisterTestInstallation : MasterInstallation
{
    void addCompany(int code, const QString &name, const QString &city = {}, const QString &mail = {})
    {
        Table &t = global->TbEmp;
        t.append();
        t.setValue(QStringLiteral("cod_emp"), code);
        t.setValue(QStringLiteral("nom_emp"), name);
        t.setValue(QStringLiteral("cid_emp"), city);
        t.setValue(QStringLiteral("ema_emp"), mail);
        t.post();
    }
};
