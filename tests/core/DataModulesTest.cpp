/*
 * Exercises the program's data layer on one temporary installation that is shared by every test.
 * Each test starts the global table set as the MASTER operator. It then drives company selection,
 * the operator level gate, restoring the operator's stored company, tables shared between windows,
 * module rights and backup markers. init and cleanup reset the Session and drop the company and
 * global instances between tests. Table contents on disk persist, so the tests depend on running
 * in order. Dialogs are captured by ScriptedMessages and checked by their exact text and icon.
 */
#include "core/BackupMarker.h"
#include "core/ModuleRights.h"
#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"
#include "storage/TableFile.h"
#include "testsupport/FixedClock.h"
#include "testsupport/MarkerOnBusy.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestMarkers.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Records each supervisor request as "position:module" in asked and answers with grant. The
// moduleRights test shows ModuleRights::moduleRight reaching this object while it exists, through
// the ScopedSeam member built on it.
class RecordedOverride : public SupervisorOverride
{
public:
    RecordedOverride() : seam_(*this) {}
    bool release(int position, const QString &module) override
    {
        asked << QStringLiteral("%1:%2").arg(position).arg(module);
        return grant;
    }
    QStringList asked;
    bool grant = false;

private:
    ScopedSeam<SupervisorOverride> seam_;
};

// Appends and posts one company row. A central of 0 means the company is its own central: company
// 3 below ends with CentralDir equal to CompanyDir. The level defaults to 9 when not given.
void addCompany(Table &companies, int code, int central, const QString &name, int level = 9)
{
    companies.append();
    companies.setValue(QStringLiteral("cod_emp"), code);
    companies.setValue(QStringLiteral("cen_emp"), central);
    companies.setValue(QStringLiteral("nom_emp"), name);
    companies.setValue(QStringLiteral("niv_emp"), level);
    companies.post();
}

} // namespace

class DataModulesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;
    std::unique_ptr<TTabPadroes> global;

    // A started program on the shared installation, logged in as MASTER.
    bool startGlobal()
    {
        // The created instance is what TTabPadroes::instance() returns until global is reset, and
        // a failed create makes the caller's QVERIFY fail.
        global = std::make_unique<TTabPadroes>();
        if (!global->create())
            return false;
        SessionValues &s = Session::values();
        s.OperatorName = QStringLiteral("MASTER");
        // The session password is the first 8 characters of the same converted value that the
        // first start stores in sen_opr.
        s.OperatorPassword = Kernix::Converte(QStringLiteral("ZELNOK"), 8).left(8);
        s.OperatorCode = 1;
        return true;
    }
    // Edits the MASTER row in the shared operator table. The refresh lets locate see rows posted
    // since the table was opened. A failing QVERIFY here only leaves this helper, not the calling
    // test.
    void setOperator(const QString &field, const QVariant &value)
    {
        Table &opr = global->TbOpr;
        opr.refresh();
        QVERIFY(opr.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}));
        opr.edit();
        opr.setValue(field, value);
        opr.post();
    }
    // Reads emp_opr through a separate Table opened on the installation's files, not through the
    // program's own TbOpr. The value checked is therefore what was written to disk. It answers 0
    // after RestoreOperatorCompany clears the choice.
    int storedChoice()
    {
        Table opr;
        opr.setDirectory(inst->tabelasDir());
        opr.setTableName(QStringLiteral("TbOpr"));
        opr.open();
        opr.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")});
        return int(opr.asInt(QStringLiteral("emp_opr")));
    }

private slots:
    void initTestCase()
    {
        // Built once for the whole class, so every test sees the tables earlier tests left behind.
        inst = std::make_unique<TempInstallation>();
        QVERIFY(inst->initData());
    }
    void init()
    {
        // The Session is cleared before the directories are set, so no value from a previous test
        // survives except these two paths.
        Session::reset();
        Session::values().ExeDir = inst->exeDir();
        Session::values().ProgramDir = inst->dataRoot();
    }
    void cleanup()
    {
        // The company instance is dropped before the global one.
        TTabEmpresa::replace(nullptr);
        global.reset();
        Session::reset();
    }

    // Runs first: the installation's operator table is still empty.
    void firstStartCreatesMasterAndLeavesPostalCodesClosed()
    {
        // The fixed clock makes the new MASTER record's month "03" and year "2026", which are
        // checked below.
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
        ScriptedMessages messages;
        QVERIFY(startGlobal());
        QCOMPARE(TTabPadroes::instance(), global.get());
        // The operator table starts empty only in this first test, so exactly one warning is
        // expected, saying the register was recreated with MASTER alone.
        QCOMPARE(messages.texts().join(QStringLiteral("|")), QStringList{QString::fromUtf8("Cadastro de operadores foi criado novamente.\r\n"
                                                                 "Somente operador Master está disponível.")}.join(QStringLiteral("|")));
        QCOMPARE(messages.shown()[0].icon, MsgIcon::Warning);
        Table &opr = global->TbOpr;
        QCOMPARE(opr.recordCount(), 1);
        QCOMPARE(opr.asString(QStringLiteral("nom_opr")), QStringLiteral("MASTER"));
        QCOMPARE(opr.asString(QStringLiteral("sen_opr")), Kernix::Converte(QStringLiteral("ZELNOK"), 8));
        QCOMPARE(opr.asInt(QStringLiteral("cod_opr")), 1);
        QCOMPARE(opr.asInt(QStringLiteral("niv_opr")), 0);
        QCOMPARE(opr.asString(QStringLiteral("mes_opr")), QStringLiteral("03"));
        QCOMPARE(opr.asString(QStringLiteral("ano_opr")), QStringLiteral("2026"));
        QCOMPARE(opr.asString(QStringLiteral("lpt_opr")), QStringLiteral("LPT1"));
        QVERIFY(global->TbOprLog.isOpen() && global->TbOprLog1.isOpen());
        // Postal codes are not opened at start, while both operator log tables are.
        QVERIFY(!global->TbCep.isOpen());
        QCOMPARE(global->Tbetq.directory(), global->tabelasDir());
        QVERIFY(global->Dictionary.indexDescriptionsLoaded());

        // Destroying the global set clears the instance. A second start then finds MASTER already
        // present and shows nothing.
        global.reset();
        QVERIFY(!TTabPadroes::instance());
        messages.clear();
        QVERIFY(startGlobal());
        QVERIFY(messages.shown().isEmpty());
    }

    void missingVerifiedStructuresMakesEveryGlobalTableVerifiedOnce()
    {
        ScriptedMessages messages;
        // Without the record of verified structures, the next start verifies each global table and
        // reports 8 progress lines, one of them for the company register. The start after that
        // finds the record rewritten and verifies none.
        QVERIFY(TestTables::remove(inst->tabelasDir(), QStringLiteral("TbVerEstru")));
        {
            RecordedProgress progress;
            QVERIFY(startGlobal());
            const QStringList verified = progress.texts.filter(QStringLiteral("Verificando estrutura de "));
            QCOMPARE(verified.size(), 8);

            QVERIFY(verified.contains(QStringLiteral("Verificando estrutura de Cadastro de empresas")));
        }
        global.reset();
        RecordedProgress progress;
        QVERIFY(startGlobal());
        QVERIFY(progress.texts.filter(QStringLiteral("Verificando")).isEmpty());
        QVERIFY(messages.shown().isEmpty());
    }

    // Company 12 has central 3. Directories are tabelasDir plus the code padded to three digits,
    // so 12 becomes "012" and 3 becomes "003". Client tables live in the central's folder, and log
    // and title tables live in the company's own folder. The companyChanged event carries "012 -
    // FILIAL".
    void companyWithCentralCompanySplitsItsTables()
    {
        ScriptedMessages messages;
        QVERIFY(startGlobal());
        addCompany(global->TbEmp, 3, 0, QStringLiteral("MATRIZ"));
        addCompany(global->TbEmp, 12, 3, QStringLiteral("FILIAL"));
        QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {12}));
        QSignalSpy changed(&SessionEvents::instance(), &SessionEvents::companyChanged);
        QVERIFY(WorkingCompany::SelectCurrentCompany());
        const SessionValues &s = Session::values();
        QCOMPARE(s.CompanyCode, 12);
        QCOMPARE(s.CentralCode, 3);
        QCOMPARE(s.CompanyDir, inst->tabelasDir() + QStringLiteral("012"));
        QCOMPARE(s.CentralDir, inst->tabelasDir() + QStringLiteral("003"));
        TTabEmpresa *company = TTabEmpresa::instance();
        QVERIFY(company);
        QCOMPARE(company->TbCli.directory(), inst->tabelasDir() + QStringLiteral("003/"));
        QCOMPARE(company->TbLog.directory(), inst->tabelasDir() + QStringLiteral("012/"));
        QVERIFY(TableFile::exists(s.CentralDir, QStringLiteral("TbCli")));
        QVERIFY(TableFile::exists(s.CompanyDir, QStringLiteral("TbTit")));
        QVERIFY(!TableFile::exists(s.CompanyDir, QStringLiteral("TbCli")));
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("012 - FILIAL"));
        QCOMPARE(storedChoice(), 12);

        // The register's variant refuses the company already selected.
        WorkingCompany::RegisterSteps steps;
        // With RegisterSteps, selecting the company that is already current is refused with a
        // message.
        QVERIFY(!WorkingCompany::SelectCurrentCompany(&steps));
        QCOMPARE(messages.lastText(), QString::fromUtf8("Esta empresa já está selecionada!"));

        // The marker of a running backup refuses the switch and changes nothing.
        const QString marker = inst->tabelasDir() + QStringLiteral("003/Trava.bkp");
        // A live Hold on the central's marker makes selecting company 3 fail. The code, the
        // central directory, the company instance and the stored choice all stay at 12.
        auto backup = std::make_unique<BackupMarker::Hold>();
        QCOMPARE(backup->claim(marker), BackupMarker::Hold::Result::Created);
        QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {3}));
        QVERIFY(!WorkingCompany::SelectCurrentCompany(&steps));
        QCOMPARE(messages.lastText(), QString::fromUtf8("Empresa está em processo de backup. Seleção não disponível!"));
        QCOMPARE(s.CompanyCode, 12);
        QCOMPARE(s.CentralDir, inst->tabelasDir() + QStringLiteral("003"));
        QCOMPARE(TTabEmpresa::instance(), company);
        QCOMPARE(storedChoice(), 12);
        backup.reset();
        // That of a backup that was killed is removed, and the switch goes on.
        QVERIFY(TestMarkers::leaveStale(marker));
        QVERIFY(WorkingCompany::SelectCurrentCompany(&steps));
        QCOMPARE(messages.lastText(), BackupMarker::removedText(marker));
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Absent);
        QCOMPARE(s.CompanyCode, 3);
        QCOMPARE(s.CentralDir, s.CompanyDir);
        QCOMPARE(storedChoice(), 3);
    }

    // A backup of the company claims its marker after the selection's first
    // look at it: the selection backs off before anything of the company
    // opens, and the company open before stays, with the operator's choice.
    void aBackupStartingDuringTheSelectionIsNeverRaced()
    {
        ScriptedMessages messages;
        QVERIFY(startGlobal());
        addCompany(global->TbEmp, 20, 0, QStringLiteral("VINTE"));
        addCompany(global->TbEmp, 21, 0, QStringLiteral("VINTE E UM"));
        QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {20}));
        QVERIFY(WorkingCompany::SelectCurrentCompany());
        const QString dir = inst->tabelasDir() + QStringLiteral("021");
        QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {21}));
        bool enabledAgain = false;
        WorkingCompany::RegisterSteps steps;
        steps.setWindowEnabled = [&](bool on) { enabledAgain = on; };
        {
            // MarkerOnBusy claims this marker during the selection, and claimed confirms that it
            // did. The selection must refuse without opening company 21, and the marker stays Held
            // by the backup.
            MarkerOnBusy backup(dir + QStringLiteral("/Trava.bkp"));
            QVERIFY(!WorkingCompany::SelectCurrentCompany(&steps));
            QVERIFY(backup.claimed);
            QCOMPARE(messages.lastText(), QString::fromUtf8("Empresa está em processo de backup. Seleção não disponível!"));
            QCOMPARE(BackupMarker::state(dir + QStringLiteral("/Trava.bkp")), BackupMarker::State::Held);
            // On the server the marker is the server's, never a file.
            QCOMPARE(QDir(dir).entryList(QDir::Files), TestEngine::server() ? QStringList() : QStringList{QStringLiteral("Trava.bkp")});
        }
        const SessionValues &s = Session::values();
        // Company 20, selected before, is still current with its tables and the operator's stored
        // choice.
        QCOMPARE(s.CompanyCode, 20);
        QCOMPARE(s.CompanyDir, inst->tabelasDir() + QStringLiteral("020"));
        QVERIFY(TTabEmpresa::instance());
        QCOMPARE(TTabEmpresa::instance()->TbCli.directory(), inst->tabelasDir() + QStringLiteral("020/"));
        QCOMPARE(storedChoice(), 20);
        // setWindowEnabled was last called with true, so the window is enabled again even though
        // the selection was refused.
        QVERIFY(enabledAgain);
    }

    // The operator is set to level 3. A company of level 2 is refused and one of level 3 is
    // allowed. The codes 42 and 43 keep the two rows distinct in the shared table.
    void levelGate_data()
    {
        QTest::addColumn<int>("companyLevel");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("3 vs 2") << 2 << false;
        QTest::newRow("3 vs 3") << 3 << true;
    }
    void levelGate()
    {
        QFETCH(int, companyLevel);
        QFETCH(bool, allowed);
        ScriptedMessages messages;
        QVERIFY(startGlobal());
        setOperator(QStringLiteral("niv_opr"), 3);
        addCompany(global->TbEmp, 40 + companyLevel, 0, QStringLiteral("NIVEL"), companyLevel);
        QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {40 + companyLevel}));
        bool closedOthers = false;
        // The callback passed in runs only when the selection is allowed, so closedOthers matches
        // the result.
        QCOMPARE(WorkingCompany::SelectFromRegister([&] { closedOthers = true; }, {}), allowed);
        QCOMPARE(closedOthers, allowed);
        if (!allowed)
            QCOMPARE(messages.lastText(), QString::fromUtf8("Operador com Nível não permitido para acessar esta empresa!"));
        // Puts MASTER back at level 0 for later tests that share the operator table.
        setOperator(QStringLiteral("niv_opr"), 0);
    }

    // A stored emp_opr of 7 is restored with no message. A stored 99 has no company, yet
    // RestoreOperatorCompany still returns true: it warns, leaves code 0 and an empty directory,
    // and writes 0 back as the stored choice.
    void restoreOperatorCompany()
    {
        ScriptedMessages messages;
        QVERIFY(startGlobal());
        addCompany(global->TbEmp, 7, 0, QStringLiteral("ACME"));
        setOperator(QStringLiteral("emp_opr"), 7);
        QVERIFY(WorkingCompany::LocateSessionOperator());
        QVERIFY(WorkingCompany::RestoreOperatorCompany());
        QCOMPARE(Session::values().CompanyCode, 7);
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QStringLiteral("|"))));

        setOperator(QStringLiteral("emp_opr"), 99);
        QVERIFY(WorkingCompany::LocateSessionOperator());
        QVERIFY(WorkingCompany::RestoreOperatorCompany());
        QCOMPARE(messages.lastText(), QString::fromUtf8("Empresa selecionada não encontrada!\r\nSelecione outra para trabalho."));
        QCOMPARE(Session::values().CompanyCode, 0);
        QVERIFY(Session::values().CompanyDir.isEmpty());
        QCOMPARE(storedChoice(), 0);
    }

    void windowsShareTables()
    {
        ScriptedMessages messages;
        QVERIFY(startGlobal());
        addCompany(global->TbEmp, 8, 0, QStringLiteral("OITO"));
        QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {8}));
        QVERIFY(WorkingCompany::SelectCurrentCompany());
        TTabEmpresa *company = TTabEmpresa::instance();
        OpenTableRegister &reg = OpenTableRegister::instance();
        // Each entry pairs a table object with its name and directory. TbCli sits in the central
        // folder and TbLog in the company folder.
        const TTabela cli{&company->TbCli, QStringLiteral("TbCli"), Session::values().CentralDir};
        const TTabela log{&company->TbLog, QStringLiteral("TbLog"), Session::values().CompanyDir};
        QVERIFY(reg.openWindowTables(QStringLiteral("ForCli"), {cli}));
        QVERIFY(reg.openWindowTables(QStringLiteral("ForEtq"), {cli, log}));
        QVERIFY(company->TbCli.isOpen());
        // Windows are matched by name regardless of case, so "forcli" closes ForCli. TbCli stays
        // open while ForEtq still uses it. Closing ForEtq closes both tables and leaves the
        // register empty.
        QVERIFY(reg.closeWindowTables(QStringLiteral("forcli")));
        QVERIFY(company->TbCli.isOpen());
        QVERIFY(reg.closeWindowTables(QStringLiteral("ForEtq")));
        QVERIFY(!company->TbCli.isOpen());
        QVERIFY(!company->TbLog.isOpen());
        QCOMPARE(reg.count(), 0);

        // A table name with no file makes the open fail, with a message naming the window ForX.
        const TTabela missing{&company->TbFor, QStringLiteral("TbNada"), Session::values().CentralDir};
        QVERIFY(!reg.openWindowTables(QStringLiteral("ForX"), {missing}));
        QVERIFY(messages.lastText().startsWith(QString::fromUtf8("Não foi possível abrir tabelas para o form  ForX\r\n")));
    }

    void moduleRights()
    {
        ScriptedMessages messages;
        RecordedOverride supervisor;
        QVERIFY(startGlobal());
        // At level 0, MASTER passes a known module without asking the supervisor. An unknown
        // module is refused with a message, and the supervisor is not asked either.
        QVERIFY(ModuleRights::moduleRight(4, QStringLiteral("CAD_CLI")));
        QVERIFY(!ModuleRights::moduleRight(4, QStringLiteral("XXX_YYY")));
        QCOMPARE(messages.lastText(), QString::fromUtf8("Módulo não disponível.\r\nAcesso negado."));
        QVERIFY(supervisor.asked.isEmpty());

        Table &levels = global->TbNiv;
        // A rights row for level 2 on CAD_CLI with access letters "SNNS".
        levels.append();
        levels.setValue(QStringLiteral("num_niv"), 1);
        levels.setValue(QStringLiteral("cod_niv"), 2);
        levels.setValue(QStringLiteral("mod_niv"), QStringLiteral("CAD_CLI"));
        levels.setValue(QStringLiteral("ace_niv"), QStringLiteral("SNNS"));
        levels.post();
        Session::values().OperatorLevel = 2;
        // Reading position n as the n-th letter of ace_niv, position 1 gives S and passes
        // directly. Position 3 gives N and goes to the supervisor, who refuses while grant is
        // false. CAD_ETQ has no row for level 2, goes to the supervisor too, and passes once grant
        // is true.
        QVERIFY(ModuleRights::moduleRight(1, QStringLiteral("CAD_CLI")));
        QVERIFY(!ModuleRights::moduleRight(3, QStringLiteral("CAD_CLI")));
        supervisor.grant = true;
        QVERIFY(ModuleRights::moduleRight(4, QStringLiteral("CAD_ETQ")));
        QCOMPARE(supervisor.asked, (QStringList{QStringLiteral("3:CAD_CLI"), QStringLiteral("4:CAD_ETQ")}));
    }

    // Held by a running backup, the global or the company's marker shuts the
    // windows out; left by a killed one, it is removed and they open.
    void backupRunning_data()
    {
        QTest::addColumn<bool>("globalMarker");
        QTest::newRow("global") << true;
        QTest::newRow("company") << false;
    }
    void backupRunning()
    {
        QFETCH(bool, globalMarker);
        ScriptedMessages messages;
        QVERIFY(startGlobal());
        // Company 7 may already exist from restoreOperatorCompany, so it is added only when
        // missing, which avoids a duplicate row.
        if (!global->TbEmp.locate(QStringLiteral("cod_emp"), {7}))
            addCompany(global->TbEmp, 7, 0, QStringLiteral("SETE"));
        QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {7}));
        QVERIFY(WorkingCompany::SelectCurrentCompany());
        QVERIFY(!ModuleRights::backupRunning());
        // tabelasDir already ends with a separator, as "003/Trava.bkp" is appended to it above,
        // while CompanyDir does not, so '/' is added there.
        const QString marker = (globalMarker ? inst->tabelasDir() : Session::values().CompanyDir + QLatin1Char('/')) + QStringLiteral("Trava.bkp");
        {
            BackupMarker::Hold backup;
            QCOMPARE(backup.claim(marker), BackupMarker::Hold::Result::Created);
            QVERIFY(ModuleRights::backupRunning());
            QCOMPARE(messages.lastText(), QString::fromUtf8("Backup está sendo processado. Acesso não disponível!"));
        }
        // Once the Hold is gone and the marker is left stale, backupRunning removes it, reports
        // the removal and answers false.
        QVERIFY(TestMarkers::leaveStale(marker));
        QVERIFY(!ModuleRights::backupRunning());
        QCOMPARE(messages.lastText(), BackupMarker::removedText(marker));
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Absent);
    }
};

REMETIX_TEST(DataModulesTest)
#include "DataModulesTest.moc"
