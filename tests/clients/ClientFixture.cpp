#include "ClientFixture.h"

#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Session.h"
#include "testsupport/MasterLogin.h"

#include <QDir>

ClientFixture::ClientFixture() = default;

ClientFixture::~ClientFixture() { Session::reset(); }

bool ClientFixture::start()
{
    if (!inst_.initData())
        return false;
    Session::reset();
    SessionValues &s = Session::values();
    s.ExeDir = inst_.exeDir();
    s.ProgramDir = inst_.dataRoot();
    s.CompanyCode = s.CentralCode = 1;
    s.CompanyDir = s.CentralDir = centralDir();
    QDir().mkpath(centralDir());
    DataDictionary dictionary;
    GlobalStructure structure(dictionary, inst_.dataRoot());
    return structure.openDictionary() && structure.openVerifiedStructures()
        && structure.checkCompanyTables(centralDir(), centralDir());
}

ClientRecord ClientFixture::record(const QList<QPair<QString, QString>> &fields)
{
    ClientRecord r;
    for (const auto &[name, value] : fields)
        r.set(name, value);
    r.normalise();
    return r;
}

QVariant ClientFixture::stored(const QString &table, const QString &keyField, const QVariant &key, const QString &field) const
{
    return StoredRows::value(centralDir(), table, keyField, key, field);
}

int ClientFixture::count(const QString &table) const { return StoredRows::count(centralDir(), table); }
