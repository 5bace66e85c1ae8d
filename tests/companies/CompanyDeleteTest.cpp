// Deleting a company through the register, with the record locking of this
// computer off and on: the operators that pointed at it, the conflicts with
// other computers, and the locks and claims left behind by every refusal.
#include "CompanyFixture.h"

#include "companies_ui/UniEmp.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

class CompanyDeleteTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CompanyFixture> fx;
    std::unique_ptr<TForEmp> window;

    // WA_DeleteOnClose is off because the unique_ptr owns the window; a close must not delete it
    // under the pointer.
    TForEmp &open()
    {
        window = std::make_unique<TForEmp>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        return *window;
    }
    void addOperator(int code, const QString &name, int company)
    {
        // Written through the global TbOpr cursor, the same one the register uses.
        Table &opr = fx->global().TbOpr;
        opr.append();
        opr.setValue(QStringLiteral("cod_opr"), code);
        opr.setValue(QStringLiteral("nom_opr"), name);
        opr.setValue(QStringLiteral("emp_opr"), company);
        opr.post();
    }
    // emp_opr of every operator, read through a cursor of its own.
    QMap<int, int> operatorCompanies() const
    {
        // A separate cursor leaves the global TbOpr position untouched; operators not on file are
        // absent from the map, and callers read with a default to notice that.
        Table opr;
        opr.setDirectory(fx->installation().tabelasDir());
        opr.setTableName(QStringLiteral("TbOpr"));
        opr.open();
        QMap<int, int> map;
        for (opr.first(); !opr.eof(); opr.next())
            map.insert(int(opr.asInt(QStringLiteral("cod_opr"))), int(opr.asInt(QStringLiteral("emp_opr"))));
        return map;
    }
    void deleteCompany(int code)
    {
        // Puts the global TbEmp cursor, which the window shows, on the company; BtEmp3 then
        // deletes that current record.
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {code}));
        window->button(QStringLiteral("BtEmp3"))->click();
    }

    // Who holds name in the global semaphores (0: nobody).
    int semaphoreHolder(const QString &name) const { return TestTables::semaphoreHolder(fx->installation().tabelasDir(), name); }
    // A second TbEmp cursor, standing for another computer writing to the same table.
    static void openOther(Table &t, const QString &dir)
    {
        t.setDirectory(dir);
        t.setTableName(QStringLiteral("TbEmp"));
        t.open();
    }

private slots:
    void init()
    {
        fx = std::make_unique<CompanyFixture>();
        QVERIFY(fx->start());
    }
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    // Each operator's edit puts the cursor in the order of name and
    // password; operators kept in another order must all be reached.
    void deleteUnlinksEveryOperatorWhateverTheTableOrder_data()
    {
        QTest::addColumn<bool>("locking");
        QTest::newRow("locking off") << false;
        QTest::newRow("locking on") << true;
    }
    void deleteUnlinksEveryOperatorWhateverTheTableOrder()
    {
        QFETCH(bool, locking);
        Session::values().LockingActive = locking;
        fx->addCompany(7, QStringLiteral("SETE"));
        fx->addCompany(8, QStringLiteral("OITO"));
        const QStringList names{QStringLiteral("ZECA"), QStringLiteral("VERA"), QStringLiteral("RUI"),
                                QStringLiteral("LIA"), QStringLiteral("IVO"), QStringLiteral("ANA")};
        for (int i = 0; i < names.size(); ++i)
            addOperator(i + 2, names[i], 7);
        addOperator(8, QStringLiteral("BETO"), 8);
        // The operators get codes 2 to 7 in descending name order (ZECA first), and the table is
        // then ordered by code, so a walk in name order from the edited record would skip some.
        fx->global().TbOpr.setIndexFieldNames(QStringLiteral("cod_opr"));
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Yes);
        open();
        deleteCompany(7);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Deseja realmente excluir a empresa?")});
        QVERIFY(!fx->companyExists(7));
        const QMap<int, int> after = operatorCompanies();
        // Reading with -1 as default makes a missing operator fail instead of passing as 0.
        for (int code = 2; code <= 7; ++code)
            QCOMPARE(after.value(code, -1), 0);
        QCOMPARE(after.value(8), 8);
    }

    // Another computer names the company as its central while the operator
    // answers the confirmation: the client tables it now shares must stay.
    void centralLinkedMeanwhileIsNotDeleted()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"));
        const QString dir = fx->companyDir(1);
        // Its tables made by working on it once.
        QVERIFY(fx->work(1));
        QVERIFY(fx->work(2));
        QVERIFY(TableFile::exists(dir, QStringLiteral("TbCli")));
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Yes);
        // Runs while the confirmation is up, before it is answered: company 2 names 1 as its
        // central through a separate cursor, so the delete must read the record again after the
        // answer. Other messages are ignored.
        messages.onAsk = [this](const MessageRequest &request) {
            if (!request.text.startsWith(QStringLiteral("Deseja realmente")))
                return;
            Table elsewhere;
            elsewhere.setDirectory(fx->installation().tabelasDir());
            elsewhere.setTableName(QStringLiteral("TbEmp"));
            elsewhere.open();
            QVERIFY(elsewhere.locate(QStringLiteral("cod_emp"), {2}));
            elsewhere.edit();
            elsewhere.setValue(QStringLiteral("cen_emp"), 1);
            elsewhere.post();
        };
        open();
        deleteCompany(1);
        // The refusal comes as information; company 1 and its client table stay, and the window is
        // back in Browse.
        QCOMPARE(messages.lastText(), QString::fromUtf8("Esta empresa está apontada como empresa central de outra.\r\n"
                                                        "Exclusão impossível!"));
        QCOMPARE(messages.shown().last().icon, MsgIcon::Information);
        QVERIFY(fx->companyExists(1));
        QVERIFY(TableFile::exists(dir, QStringLiteral("TbCli")));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
    }

    // A company another operator is changing: "Sim" to deleting it anyway
    // carries through to the delete; "Não" then "Cancelar" keeps it as it is.
    void deleteOfACompanyBeingChangedElsewhere_data()
    {
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("locking");
        // Each row sees two boxes: the "being modified by JOANA" question, then a second. Yes to
        // both deletes; No then Cancel keeps the company with JOANA's claim (ass_opr 2).
        QTest::newRow("delete anyway") << QList<MsgAnswer>{MsgAnswer::Yes, MsgAnswer::Yes} << 2 << true << false;
        QTest::newRow("no, then cancel") << QList<MsgAnswer>{MsgAnswer::No, MsgAnswer::Cancel} << 2 << false << false;
        QTest::newRow("delete anyway, locking on") << QList<MsgAnswer>{MsgAnswer::Yes, MsgAnswer::Yes} << 2 << true << true;
        QTest::newRow("no, then cancel, locking on")
            << QList<MsgAnswer>{MsgAnswer::No, MsgAnswer::Cancel} << 2 << false << true;
    }
    void deleteOfACompanyBeingChangedElsewhere()
    {
        QFETCH(QList<MsgAnswer>, answers);
        QFETCH(int, boxes);
        QFETCH(bool, deleted);
        QFETCH(bool, locking);
        fx->addCompany(1, QStringLiteral("UM"));
        addOperator(2, QStringLiteral("JOANA"), 0);
        Table &emp = fx->global().TbEmp;
        QVERIFY(emp.locate(QStringLiteral("cod_emp"), {1}));
        emp.edit();
        emp.setValue(QStringLiteral("ass_opr"), 2);
        emp.post();
        // Locking is switched on only after the claim has been stored.
        Session::values().LockingActive = locking;
        ScriptedMessages messages;
        for (MsgAnswer a : answers)
            messages.answer(a);
        open();
        deleteCompany(1);
        QCOMPARE(messages.shown().first().text, QString::fromUtf8("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado "
                                                                  "pelo usuário JOANA\r\nDeseja exclui-lo mesmo assim?"));
        QCOMPARE(messages.shown().size(), boxes);
        QCOMPARE(fx->companyExists(1), !deleted);
        if (!deleted)
            QCOMPARE(fx->stored(1, QStringLiteral("ass_opr")).toInt(), 2);
        // Whatever the answer, no one holds the TbEmp semaphore afterwards.
        QCOMPARE(semaphoreHolder(QStringLiteral("TbEmp")), 0);
    }

    // With locking on, every refusal after the company table's lock was
    // taken gives it back, and no claim of this operator stays on the record.
    void everyRefusalUnderTheLockReleasesIt_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::newRow("named as central") << "central"
                                          << QString::fromUtf8("Esta empresa está apontada como empresa central de outra.\r\nExclusão impossível!");
        QTest::newRow("operator at work") << "presence"
                                          << QString::fromUtf8("Empresa está em uso no momento por outro operador. Exclusão impossível!");
        QTest::newRow("deleted elsewhere") << "deleted" << QString::fromUtf8("Empresa 001 não foi encontrada!");
        QTest::newRow("claimed elsewhere")
            << "claimed"
            << QString::fromUtf8("ERRO DE EXCLUSÃO\r\nNão foi possível completar a exclusão.\r\nRegistro já modificado pelo usuário RITA\r\n"
                                 "Para recarregar o registro escolha \"Sim\".\r\nPara cancelar a operação escolha \"Cancelar\".");
    }
    void everyRefusalUnderTheLockReleasesIt()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        Session::values().LockingActive = true;
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"));
        // JOANA points at company 1 only in the "presence" row, so only there does her presence
        // record mean the company is in use.
        addOperator(2, QStringLiteral("JOANA"), meanwhile == QStringLiteral("presence") ? 1 : 0);
        addOperator(3, QStringLiteral("RITA"), 0);
        // JOANA's running copy holds its presence record.
        Table presence;
        presence.setDirectory(fx->installation().tabelasDir());
        presence.setTableName(QStringLiteral("TbOprLog"));
        presence.open();
        presence.append();
        presence.setValue(QStringLiteral("cod_opr"), 2);
        presence.setValue(QStringLiteral("sis_opr"), QStringLiteral("XX"));
        presence.post();
        // The presence record is left in edit, held as her running program would hold it, until
        // cancel() at the end.
        presence.edit();
        const QString tabelas = fx->installation().tabelasDir();
        ScriptedMessages messages;
        // Yes answers the confirmation; Cancel answers the reload question the "claimed" row leads
        // to.
        messages.answer(MsgAnswer::Yes);
        messages.answer(MsgAnswer::Cancel);
        messages.onAsk = [&](const MessageRequest &request) {
            if (!request.text.startsWith(QStringLiteral("Deseja realmente")))
                return;
            Table elsewhere;
            openOther(elsewhere, tabelas);
            // "central" makes company 2 point at 1, "deleted" removes company 1, and "claimed" has
            // RITA (3) claim it; "presence" writes nothing here, since the refusal comes from
            // JOANA's record.
            if (meanwhile == QStringLiteral("central")) {
                QVERIFY(elsewhere.locate(QStringLiteral("cod_emp"), {2}));
                elsewhere.edit();
                elsewhere.setValue(QStringLiteral("cen_emp"), 1);
                elsewhere.post();
            } else if (meanwhile == QStringLiteral("deleted")) {
                QVERIFY(elsewhere.locate(QStringLiteral("cod_emp"), {1}));
                elsewhere.remove();
            } else if (meanwhile == QStringLiteral("claimed")) {
                QVERIFY(elsewhere.locate(QStringLiteral("cod_emp"), {1}));
                elsewhere.edit();
                elsewhere.setValue(QStringLiteral("ass_opr"), 3);
                elsewhere.post();
            }
        };
        open();
        deleteCompany(1);
        QCOMPARE(messages.lastText(), message);
        QCOMPARE(fx->companyExists(1), meanwhile != QStringLiteral("deleted"));
        // Both the TbEmp and TbOpr semaphores are free after any refusal; ass_opr must not be 1,
        // so no claim of this operator (code 1) is left on the record.
        QCOMPARE(semaphoreHolder(QStringLiteral("TbEmp")), 0);
        QCOMPARE(semaphoreHolder(QStringLiteral("TbOpr")), 0);
        if (fx->companyExists(1))
            QVERIFY(fx->stored(1, QStringLiteral("ass_opr")).toInt() != 1);
        // A refused delete leaves JOANA's company unchanged.
        QCOMPARE(operatorCompanies().value(2), meanwhile == QStringLiteral("presence") ? 1 : 0);
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        presence.cancel();
    }

    // Another operator's program holds the company table's lock: the delete
    // waits, asks, and on "Não" changes nothing.
    void lockHeldByAnotherProgramStopsTheDelete()
    {
        Session::values().LockingActive = true;
        fx->addCompany(1, QStringLiteral("UM"));
        addOperator(2, QStringLiteral("JOANA"), 0);
        addOperator(3, QStringLiteral("RITA"), 1);
        QProcess holder;
        holder.start(binaryPath(QStringLiteral("core_peer")),
                     {QStringLiteral("semaphore"), fx->installation().dataRoot(), QStringLiteral("2"), QStringLiteral("1"),
                      QStringLiteral("TbEmp")});
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        // FixedClock counts the waits the delete makes while retrying the lock, instead of waiting
        // in real time; delays() > 0 shows it retried before asking.
        FixedClock clock;
        ScriptedMessages messages;
        // Yes answers the confirmation, No the locking error, so nothing is changed: RITA still
        // points at company 1 and operator 2 still holds the TbEmp semaphore.
        messages.answer(MsgAnswer::Yes);
        messages.answer(MsgAnswer::No);
        open();
        deleteCompany(1);
        QVERIFY2(messages.lastText().startsWith(QStringLiteral("ERRO DE TRAVAMENTO\r\nOperador JOANA")),
                 qPrintable(messages.lastText()));
        QVERIFY(clock.delays() > 0);
        QVERIFY(fx->companyExists(1));
        QCOMPARE(operatorCompanies().value(3), 1);
        QCOMPARE(semaphoreHolder(QStringLiteral("TbEmp")), 2);
        // Closing the holder's input lets it end before the test waits for it to finish.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(60000));
    }
};

REMETIX_TEST(CompanyDeleteTest)
#include "CompanyDeleteTest.moc"
