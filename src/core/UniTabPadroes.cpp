/*
 * Opens and publishes the global data module. The constructor names each table and hooks its lock
 * handlers. create() runs a fixed sequence: the dictionary, the module table with an optional
 * integrity check, the verified structures and global tables, then the operators (refilled when
 * empty). After that come the operator log twice, companies, levels and the optional postal table.
 * Only at the very end is this stored in g_instance, so instance() stays as it was after any
 * failure. The installed-applications list is made current early for the structure checks and
 * withdrawn on failure or when the published instance is destroyed.
 */
#include "core/UniTabPadroes.h"

#include "core/Clock.h"
#include "core/GlobalStructure.h"
#include "core/IntegrityChecker.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/ProgressText.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/Busy.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/TableFile.h"

#include <QCoreApplication>

namespace {

TTabPadroes *g_instance = nullptr;

// Appended to every start-up failure message, so the user learns the program cannot go on.
const QString kEnd = QStringLiteral(" Impossível continuar a aplicação!");

using RecordLocking::lockEvent;
using RecordLocking::unlockEvent;

} // namespace

TTabPadroes::TTabPadroes()
{
    const QList<QPair<Table *, const char *>> names{
        {&TbEmp, "TbEmp"}, {&TbOpr, "TbOpr"}, {&TbOprLog, "TbOprLog"}, {&TbOprLog1, "TbOprLog1"},
        {&TbNiv, "TbNiv"}, {&TbMod, "TbMod"}, {&Tbetq, "Tbetq"}, {&TbCep, "TbCep"},
        {&TbJur, "TbJur"}, {&TbCtd, "TbCtd"}, {&TbGiaPai, "TbGiaPai"},
    };
    for (const auto &[table, name] : names)
        table->setObjectName(QString::fromLatin1(name));
    TbEmp.setTableName(QStringLiteral("TbEmp"));
    TbOpr.setTableName(QStringLiteral("TbOpr"));
    TbOprLog.setTableName(QStringLiteral("TbOprLog"));
    // TbOprLog1 is a second Table on the same "TbOprLog" file, and create() opens it beside
    // TbOprLog.
    TbOprLog1.setTableName(QStringLiteral("TbOprLog"));
    TbNiv.setTableName(QStringLiteral("TbNiv"));
    TbMod.setTableName(QStringLiteral("TbMod"));
    Tbetq.setTableName(QStringLiteral("Tbetq"));
    // TbCep's file name is "Cep", not its object name.
    TbCep.setTableName(QStringLiteral("Cep"));
    TbJur.setTableName(QStringLiteral("TbJur"));
    TbCtd.setTableName(QStringLiteral("TbCtd"));
    TbGiaPai.setTableName(QStringLiteral("TbGiaPai"));
    attachEvents();
}

TTabPadroes::~TTabPadroes()
{
    // Only the published instance clears the global pointer and the current list, so destroying a
    // module that was never published leaves a running one in place.
    if (g_instance == this) {
        g_instance = nullptr;
        InstalledApplications::setCurrent(nullptr);
    }
}

TTabPadroes *TTabPadroes::instance() { return g_instance; }

// Closing first makes a table that is already open reopen from tabelas_ under the given file name.
// A DbError is reported with the failure text and turns into false; any other exception passes
// through.
bool TTabPadroes::openTable(Table &table, const QString &file, const QString &progress, const QString &failure)
{
    Progress::show(progress);
    try {
        table.close();
        table.setDirectory(tabelas_);
        table.setTableName(file);
        table.open();
    } catch (const DbError &e) {
        Kernix::TrataErro(failure, e.message());
        return false;
    }
    return true;
}

bool TTabPadroes::create()
{
    const SessionValues &session = Session::values();
    BusyScope cursor;
    // Lets the busy cursor appear before the long checks; this is skipped when no QCoreApplication
    // exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    GlobalStructure structure(Dictionary, session.ProgramDir);
    tabelas_ = structure.tabelasDir();
    applications_ = InstalledApplications::load(tabelas_);
    // The sibling checks below ask ApplicationInstalled already.
    InstalledApplications::setCurrent(&applications_);
    // Undoes the early setCurrent and clears the progress line, so every step can simply return
    // fail().
    const auto fail = [&]() {
        InstalledApplications::setCurrent(nullptr);
        Progress::show(QString());
        return false;
    };

    if (!structure.openDictionary() || !structure.moduleTablePresent())
        return fail();
    // The integrity check of TbMod.db runs only for a non-zero mode, and it runs before TbMod is
    // opened.
    if (session.IntegrityCheckMode != 0
        && !IntegrityChecker::CheckTable(tabelas_ + QStringLiteral("TbMod.db"), session.ProgramDir))
        return fail();
    if (!openTable(TbMod, QStringLiteral("TbMod"), QStringLiteral("Abrindo Cadastro de Módulos"),
                   QStringLiteral("Não foi possível abrir Cadastro de Módulos.") + kEnd))
        return fail();
    if (!structure.openVerifiedStructures() || !structure.checkGlobalTables())
        return fail();

    const QString oprDescription = Dictionary.tableDescription(QStringLiteral("TbOpr"));
    if (!openTable(TbOpr, QStringLiteral("TbOpr"), QStringLiteral("Abrindo ") + oprDescription,
                   QStringLiteral("Não foi possível abrir ") + oprDescription + QStringLiteral(".") + kEnd))
        return fail();
    // An empty operator table gets a first operator and a warning that only Master exists. If
    // creating it throws, start-up ends with the same failure text as the open.
    if (TbOpr.isEmpty()) {
        try {
            OperatorService::createFirstOperator(TbOpr);
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Não foi possível abrir ") + oprDescription + QStringLiteral(".") + kEnd,
                              e.message());
            return fail();
        }
        Messages::warning(oprDescription + QStringLiteral(" foi criado novamente.\r\nSomente operador Master está disponível."));
    }
    const QString logDescription = Dictionary.tableDescription(QStringLiteral("TbOprLog"));
    // Both handles open the same file, and a failure on either one ends start-up.
    for (Table *log : {&TbOprLog, &TbOprLog1})
        if (!openTable(*log, QStringLiteral("TbOprLog"), QStringLiteral("Abrindo ") + logDescription,
                       QStringLiteral("Não foi possível abrir ") + logDescription + QStringLiteral(".") + kEnd))
            return fail();
    for (const auto &[table, file] : {std::pair{&TbEmp, QStringLiteral("TbEmp")}, std::pair{&TbNiv, QStringLiteral("TbNiv")}}) {
        const QString description = Dictionary.tableDescription(file);
        if (!openTable(*table, file, QStringLiteral("Abrindo ") + description,
                       QStringLiteral("Não foi possível abrir ") + description + QStringLiteral(".") + kEnd))
            return fail();
    }
    // Cep is optional: without its file, TbCep stays closed and start-up goes on.
    if (TableFile::exists(tabelas_, QStringLiteral("Cep"))) {
        const QString description = Dictionary.tableDescription(QStringLiteral("Cep"));
        if (!openTable(TbCep, QStringLiteral("Cep"), QStringLiteral("Abrindo ") + description,
                       QStringLiteral("Não foi possível abrir ") + description + QStringLiteral(".") + kEnd))
            return fail();
    }
    // These four tables only get their folder here; they are not opened.
    for (Table *table : {&Tbetq, &TbJur, &TbCtd, &TbGiaPai})
        table->setDirectory(tabelas_);

    Dictionary.loadIndexDescriptions(tabelas_);
    Progress::show(QString());
    // Publishing happens only after every step succeeded; any earlier return leaves instance()
    // unchanged.
    g_instance = this;
    return true;
}

bool TTabPadroes::operatorLock()
{
    // Name and password are read from the current record before the lock. After the index is
    // switched, locate finds that same record again; locate's result is ignored.
    const QString name = TbOpr.asString(QStringLiteral("nom_opr"));
    const QString password = TbOpr.asString(QStringLiteral("sen_opr"));
    // A refused lock returns false before the index is touched.
    if (!RecordLocking::lock({QStringLiteral("TbOpr")}))
        return false;
    TbOpr.setIndexFieldNames(QStringLiteral("nom_opr;sen_opr"));
    TbOpr.locate(QStringLiteral("nom_opr;sen_opr"), {name, password});
    return true;
}

void TTabPadroes::attachEvents()
{
    TbEmp.beforeInsert = TbEmp.beforeEdit = lockEvent(QStringLiteral("TbEmp"));
    TbEmp.afterPost = TbEmp.afterCancel = TbEmp.afterDelete = unlockEvent(QStringLiteral("TbEmp"));
    TbEmp.afterOpen = [](Table &t) {
        // cod_emp shows three digits, so 7 appears as "007".
        t.setDisplayFormat(QStringLiteral("cod_emp"), QStringLiteral("000"));
        t.setDisplayFormat(QStringLiteral("dba_emp"), QStringLiteral("dd/mm/yyyy"));
    };

    // TbOpr's before-events go through operatorLock, so the operator record is sought again after
    // locking. Its after-events use the common unlock.
    TbOpr.beforeInsert = TbOpr.beforeEdit = TbOpr.beforeDelete = [this](Table &) { return operatorLock(); };
    TbOpr.afterPost = TbOpr.afterCancel = TbOpr.afterDelete = unlockEvent(QStringLiteral("TbOpr"));
    TbOpr.afterOpen = [](Table &t) { t.setDisplayFormat(QStringLiteral("nas_opr"), QStringLiteral("dd/mm/yyyy")); };

    // The lock name "TbEtq" differs in case from the object name "Tbetq".
    Tbetq.beforeInsert = Tbetq.beforeEdit = Tbetq.beforeDelete = lockEvent(QStringLiteral("TbEtq"));
    Tbetq.afterPost = Tbetq.afterCancel = Tbetq.afterDelete = unlockEvent(QStringLiteral("TbEtq"));
}
