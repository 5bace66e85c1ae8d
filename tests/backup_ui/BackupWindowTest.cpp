#include "backup/BackupJob.h"
#include "backup/SevenZip.h"
#include "backup_ui/UniAvisoBackup.h"
#include "backup_ui/UniBac.h"
#include "core/IniFile.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

QVariant fieldOf(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    return t.locate(keyField, {key}) ? t.value(field) : QVariant();
}

void setField(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field,
              const QVariant &value)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    QVERIFY(t.locate(keyField, {key}));
    t.edit();
    t.setValue(field, value);
    t.post();
}

void setVersion(const QString &tabelas, int version)
{
    Table t;
    t.setDirectory(tabelas);
    t.setTableName(QStringLiteral("TbStr"));
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        t.setValue(QStringLiteral("ver_str"), version);
        t.post();
    }
}

} // namespace

class BackupWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;
    std::unique_ptr<TTabPadroes> global;
    int recreated = 0;

    BackupJob::Setup setup()
    {
        BackupJob::Setup s;
        s.programDir = inst->dataRoot();
        s.exeDir = inst->exeDir();
        s.operatorCode = 1;
        s.operatorName = QStringLiteral("MASTER");
        s.modules.freeGlobal = [this] { global.reset(); };
        s.modules.createGlobal = [this] {
            ++recreated;
            global = std::make_unique<TTabPadroes>();
            return global->create();
        };
        return s;
    }
    QString archive() const { return inst->root() + QStringLiteral("copias/Bkp01-02.mbk"); }
    void select(TForBac &w, const QStringList &prefixes)
    {
        for (int i = 0; i < w.Lb_Conteudo->count(); ++i)
            w.Lb_Conteudo->item(i)->setSelected(prefixes.contains(w.Lb_Conteudo->item(i)->text().left(3)));
    }

private slots:
    void init()
    {
        if (SevenZip::locate({}).isEmpty())
            QSKIP("7zz is not installed");
        inst = std::make_unique<TempInstallation>();
        QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), inst->dataRoot()}).exitCode, 0);
        SessionValues &s = Session::values();
        s.ProgramDir = inst->dataRoot();
        s.ExeDir = inst->exeDir();
        s.OperatorName = QStringLiteral("MASTER");
        s.OperatorPassword = Kernix::Converte(QStringLiteral("ZELNOK"), 8).left(8);
        s.OperatorCode = 1;
        s.OperatorLevel = 0;
        global = std::make_unique<TTabPadroes>();
        QVERIFY(global->create());
        recreated = 0;
    }
    void cleanup()
    {
        global.reset();
        Session::reset();
    }

    void aCommandLineBackupRestoresThroughTheWindowAskingAboutAnOlderDictionary()
    {
        QCOMPARE(runCli({QStringLiteral("backup"), QStringLiteral("--data-root"), inst->dataRoot(), QStringLiteral("--entry"),
                         QStringLiteral("000"), archive()})
                     .exitCode,
                 0);
        setVersion(inst->tabelasDir(), 2);
        setField(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp"), QStringLiteral("MUDOU"));

        TForBac w(setup(), inst->configFile());
        w.show();
        w.Paginas->setCurrentIndex(1);
        w.OpenEdit->setText(archive());
        w.OpenEditEnter();
        QCOMPARE(w.Lb_Conteudo->count(), 1);
        QCOMPARE(w.Ed_Titulo1->text().left(10), QStringLiteral("Backup em "));
        select(w, {QStringLiteral("000")});

        const QString question = QStringLiteral("Versão do Dicionário de Dados (TbStr) no backup é menor que \r\no esperado pelo sistema. "
                                                "Esta tabela não será restaurada!\r\nConfirma a restauração?");
        {
            ScriptedMessages boxes;
            boxes.answer(MsgAnswer::No);
            w.BtRestaurarClick();
            QCOMPARE(boxes.texts(), QStringList{question});
            QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp")).toString(),
                     QStringLiteral("MUDOU"));
            QCOMPARE(recreated, 0);
        }
        ScriptedMessages boxes;
        boxes.answer(MsgAnswer::Yes);
        w.BtRestaurarClick();
        QCOMPARE(boxes.texts(), (QStringList{question, QStringLiteral("Restauração concluída com sucesso!")}));
        QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp")).toString(),
                 QStringLiteral("EMPRESA DEMONSTRACAO"));
        // The dictionary stayed as it was; the global module is open again.
        QCOMPARE(BackupJob::dictionaryVersion(inst->dataRoot()), 2);
        QCOMPARE(recreated, 1);
        QVERIFY(TTabPadroes::instance());
        QCOMPARE(w.busyState(), 0);
    }

    void aWindowBackupRestoresThroughTheCommandLine()
    {
        TForBac w(setup(), inst->configFile());
        w.show();
        QCOMPARE(w.Lb_Conteudo->item(1)->text(), QStringLiteral("001 - EMPRESA DEMONSTRACAO"));
        w.SaveEdit->setText(archive());
        select(w, {QStringLiteral("000"), QStringLiteral("001")});
        {
            ScriptedMessages boxes;
            w.BtGerarClick();
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Backup concluído com sucesso!")});
        }
        QCOMPARE(recreated, 1);
        IniFile config(inst->configFile());
        QVERIFY(config.load());
        QCOMPARE(config.value(QStringLiteral("Backup"), QStringLiteral("Caminho")), inst->root() + QStringLiteral("copias/"));

        const QString company = inst->tabelasDir() + QStringLiteral("001");
        setField(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("MUDOU"));
        const CliRun restored = runCli({QStringLiteral("restore"), QStringLiteral("--data-root"), inst->dataRoot(),
                                        QStringLiteral("--entry"), QStringLiteral("001"), archive()});
        QCOMPARE(restored.exitCode, 0);
        QVERIFY(restored.out.contains(QStringLiteral("→")));
        QVERIFY(fieldOf(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString()
                != QStringLiteral("MUDOU"));
        const CliRun info = runCli({QStringLiteral("backup-info"), archive()});
        QCOMPARE(info.exitCode, 0);
        QVERIFY(info.out.contains(QStringLiteral("operador: MASTER")));
    }

    void refusalsOfTheWindow()
    {
        TForBac w(setup(), inst->configFile());
        w.show();
        ScriptedMessages boxes;
        w.SaveEdit->clear();
        w.BtGerarClick();
        select(w, {});
        w.SaveEdit->setText(archive());
        w.BtGerarClick();
        w.Paginas->setCurrentIndex(1);
        w.BtRestaurarClick();
        w.OpenEdit->setText(inst->root() + QStringLiteral("falta.mbk"));
        w.BtRestaurarClick();
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("Arquivo inválido!"), QStringLiteral("Não há conteúdo selecionado para gerar backup!"),
                                             QStringLiteral("Nenhum arquivo selecionado para restauração!"),
                                             QStringLiteral("Arquivo não encontrado: ") + inst->root() + QStringLiteral("falta.mbk")}));
    }

    void theDefaultNameFollowsTheDate()
    {
        QCOMPARE(TForBac::defaultFileName(QStringLiteral("/b/"), QDate(2025, 2, 3)), QStringLiteral("/b/Bkp03-02.mbk"));
        QCOMPARE(TForBac::defaultFileName(QStringLiteral("/b"), QDate(2025, 12, 9)), QStringLiteral("/b/Bkp09-12.mbk"));
    }
};

class BackupReminderTest : public QObject
{
    Q_OBJECT
private slots:
    void dueAfterMoreThanThreeDays()
    {
        const QDate today(2025, 3, 10);
        QVERIFY(TForAvisoBackup::due(QDateTime(QDate(2025, 3, 6), QTime(23, 59)), today));
        QVERIFY(TForAvisoBackup::due(QDateTime(QDate(2025, 3, 6), QTime(0, 0)), today));
        QVERIFY(!TForAvisoBackup::due(QDateTime(QDate(2025, 3, 7), QTime(0, 0)), today));
        QVERIFY(!TForAvisoBackup::due(QDateTime(QDate(2025, 3, 7), QTime(23, 59)), today));
        QVERIFY(TForAvisoBackup::due(QDateTime(), today));
    }
    void showsTheDateOrNeverAndBacksUpNow()
    {
        TForAvisoBackup never(QDateTime(), {});
        QCOMPARE(never.LbBackup->text(), QStringLiteral("Nunca efetuado!"));
        int ran = 0;
        TForAvisoBackup old(QDateTime(QDate(2025, 3, 6), QTime(9, 0)), [&] { ++ran; });
        QCOMPARE(old.LbBackup->text(), QStringLiteral("06/03/2025"));
        old.show();
        old.btBackup->click();
        QCOMPARE(ran, 1);
        QVERIFY(!old.isVisible());
    }
};

REMETIX_TEST(BackupWindowTest)
REMETIX_TEST(BackupReminderTest)
#include "BackupWindowTest.moc"
