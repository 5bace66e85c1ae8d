#pragma once

#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"

#include <memory>

// A new installation with the global data module started and MASTER (level
// 0) logged in; company tells whether a working company is chosen.
class LabelsUiFixture
{
public:
    bool start(bool company = true)
    {
        if (!inst.initData())
            return false;
        Session::reset();
        SessionValues &s = Session::values();
        s.ExeDir = inst.exeDir();
        s.ProgramDir = inst.dataRoot();
        ScriptedMessages startUp;
        global = std::make_unique<TTabPadroes>();
        if (!global->create())
            return false;
        s.OperatorName = QStringLiteral("MASTER");
        s.OperatorPassword = Kernix::Converte(QStringLiteral("ZELNOK"), 8).left(8);
        s.OperatorCode = 1;
        s.OperatorLevel = 0;
        if (company)
            s.CompanyDir = s.CentralDir = inst.tabelasDir() + QStringLiteral("001/");
        return true;
    }
    ~LabelsUiFixture()
    {
        OpenTableRegister::renew();
        global.reset();
        Session::reset();
    }

    // The stored models, read through a cursor of their own: name -> field.
    QVariant stored(const QString &name, const QString &field) const
    {
        Table t;
        t.setDirectory(inst.tabelasDir());
        t.setTableName(QStringLiteral("Tbetq"));
        t.open();
        return t.locate(QStringLiteral("nom_etq"), {name}) ? t.value(field) : QVariant();
    }
    int count() const
    {
        Table t;
        t.setDirectory(inst.tabelasDir());
        t.setTableName(QStringLiteral("Tbetq"));
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            ++n;
        return n;
    }

    TempInstallation inst;
    std::unique_ptr<TTabPadroes> global;
};
