/*
 * Builds the setup the operator tests share: a temporary installation, a session pointed at it,
 * the global data module and operator 1 logged in, plus helpers that write and read the
 * installation's tables. Each helper opens a Table of its own on the tables directory through the
 * local open(), so it writes and reads the table files directly rather than through the global
 * module's cursors. addOperator refreshes the global TbOpr afterwards so later locates on it see
 * the new row. Any failed step of construction ends the process with qFatal. The destructor clears
 * the company table, the open-table register, the global module and the session.
 */
#include "OperatorFixture.h"

#include "core/OpenTableRegister.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "storage/Table.h"

namespace {

// The caller owns the opened cursor, and it is destroyed when the returned pointer goes out of
// scope.
std::unique_ptr<Table> open(const QString &dir, const QString &name)
{
    auto t = std::make_unique<Table>();
    t->setDirectory(dir);
    t->setTableName(name);
    t->open();
    return t;
}

} // namespace

OperatorFixture::OperatorFixture()
{
    if (!inst.initData())
        qFatal("no installation");
    // The session is reset before its directories are set, so no values from an earlier fixture
    // carry over.
    Session::reset();
    SessionValues &s = Session::values();
    s.ExeDir = inst.exeDir();
    s.ProgramDir = inst.dataRoot();
    {
        // Kept in its own scope so it exists only while the global data module is created.
        ScriptedMessages startUp;
        global = std::make_unique<TTabPadroes>();
        if (!global->create())
            qFatal("no global data module");
    }
    // Code 1 is the MASTER operator the new installation starts with.
    logInAs(1);
}

OperatorFixture::~OperatorFixture()
{
    // Teardown clears the company table and the open-table register before the global module and
    // the session are dropped.
    TTabEmpresa::replace(nullptr);
    OpenTableRegister::renew();
    global.reset();
    Session::reset();
}

void OperatorFixture::addOperator(int code, const QString &name, const QString &password, int level,
                                  const QVariantMap &fields) const
{
    auto t = open(inst.tabelasDir(), QStringLiteral("TbOpr"));
    t->append();
    t->setValue(QStringLiteral("cod_opr"), code);
    t->setValue(QStringLiteral("nom_opr"), name);
    // The password is stored in the form storedPassword gives, which is the form the tests compare
    // with.
    t->setValue(QStringLiteral("sen_opr"), OperatorService::storedPassword(password));
    t->setValue(QStringLiteral("niv_opr"), level);
    // Extra fields such as dep_opr or the printer settings are set on the same record before the
    // single post.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        t->setValue(it.key(), it.value());
    t->post();
    global->TbOpr.refresh();
}

void OperatorFixture::addLevel(int level, const QString &module, const QString &rights) const
{
    auto t = open(inst.tabelasDir(), QStringLiteral("TbNiv"));
    // With the table ordered by num_niv, last() gives the highest number, so the next one follows
    // it: an empty table gives 1, and a last num_niv of 4 gives 5.
    t->setIndexFieldNames(QStringLiteral("num_niv"));
    t->last();
    const qlonglong next = (t->isEmpty() ? 0 : t->asInt(QStringLiteral("num_niv"))) + 1;
    t->append();
    t->setValue(QStringLiteral("num_niv"), next);
    t->setValue(QStringLiteral("cod_niv"), level);
    t->setValue(QStringLiteral("mod_niv"), module);
    t->setValue(QStringLiteral("ace_niv"), rights);
    t->post();
}

void OperatorFixture::addModule(const QString &code, const QString &description, bool ours) const
{
    auto t = open(inst.tabelasDir(), QStringLiteral("TbMod"));
    t->append();
    t->setValue(QStringLiteral("cod_mod"), code);
    t->setValue(QStringLiteral("des_mod"), description);
    // Passing false marks the module as belonging to another program.
    t->setValue(QStringLiteral("RX_mod"), ours);
    t->post();
}

void OperatorFixture::logInAs(int code) const
{
    global->TbOpr.refresh();
    if (!global->TbOpr.locate(QStringLiteral("cod_opr"), {code}))
        qFatal("no such operator");
    // fillSession takes the operator from TbOpr's current record, which is why the locate comes
    // first.
    OperatorService::fillSession();
}

QVariant OperatorFixture::stored(int code, const QString &field) const
{
    auto t = open(inst.tabelasDir(), QStringLiteral("TbOpr"));
    return t->locate(QStringLiteral("cod_opr"), {code}) ? t->value(field) : QVariant();
}

int OperatorFixture::count(const QString &table, const QString &field, const QVariant &value) const
{
    auto t = open(inst.tabelasDir(), table);
    int n = 0;
    for (t->first(); !t->eof(); t->next())
        n += t->value(field).toString().trimmed() == value.toString() ? 1 : 0;
    return n;
}
