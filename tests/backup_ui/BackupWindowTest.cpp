/*
 * Tests for the backup window TForBac and the reminder window TForAvisoBackup, run over a demo
 * installation made by the CLI. The tests call the window's button handlers directly and script
 * message-box answers through ScriptedMessages, checking the texts shown in order. The test holds
 * the global TTabPadroes module in `global`; the job's freeGlobal and createGlobal hooks drop and
 * rebuild it, and `recreated` counts rebuilds so each test can tell whether the module was
 * released and opened again. Archives made by the window are checked through the CLI and the
 * reverse; peer processes and a Unix socket bring about refusals and write failures. Session
 * values are filled in init and reset in cleanup.
 */
#include "backup/BackupEntries.h"
#include "backup/BackupJob.h"
#include "backup/SevenZip.h"
#include "backup_ui/UniAvisoBackup.h"
#include "backup_ui/UniBac.h"
#include "core/FileDialogs.h"
#include "core/IniFile.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Opens the table afresh and returns a null QVariant when no row matches the key.
QVariant fieldOf(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    return t.locate(keyField, {key}) ? t.value(field) : QVariant();
}

// QVERIFY inside this void helper returns from the helper alone when the row is missing, not from
// the calling test.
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

// Writes ver_str on every TbStr row, so dictionaryVersion sees the new value whatever row it
// reads.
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
    // Owned by the test object, which persists across test functions; cleanup drops it, and init
    // makes a new one.
    std::unique_ptr<TTabPadroes> global;
    int recreated = 0;

    BackupJob::Setup setup()
    {
        BackupJob::Setup s;
        s.programDir = inst->dataRoot();
        s.exeDir = inst->exeDir();
        s.operatorCode = 1;
        s.operatorName = QStringLiteral("MASTER");
        // The hooks capture `this`, so the window's job frees and rebuilds the same module the
        // test inspects.
        s.modules.freeGlobal = [this] { global.reset(); };
        s.modules.createGlobal = [this] {
            ++recreated;
            global = std::make_unique<TTabPadroes>();
            // The module's create() result becomes the hook's result.
            return global->create();
        };
        return s;
    }
    QString archive() const { return inst->root() + QStringLiteral("copias/Bkp01-02.mbk"); }
    // The question a restore asks first, for the archive the window describes.
    static QString replacing(const TForBac &w, const QString &what)
    {
        return QStringLiteral("Os arquivos atuais de ") + what + QStringLiteral(" serão substituídos pelos do backup de ")
               + w.Ed_Titulo1->text().mid(10, 10) + QStringLiteral(". Confirma a restauração?");
    }
    // An entry is selected when the first three characters of its text are listed, e.g. "001" for
    // "001 - EMPRESA DEMONSTRACAO"; every other entry is deselected, so an empty list clears the
    // selection.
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
        // The demo installation must be made before the session points at its folders and the
        // global module is created over them.
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), inst->dataRoot()}).exitCode, 0);
        SessionValues &s = Session::values();
        s.ProgramDir = inst->dataRoot();
        s.ExeDir = inst->exeDir();
        s.OperatorName = QStringLiteral("MASTER");
        s.OperatorPassword = Kernix::Converte(QStringLiteral("ZELNOK"), 8).left(8);
        s.OperatorCode = 1;
        s.OperatorLevel = 0;
        global = std::make_unique<TTabPadroes>();
        QVERIFY(global->create());
        // The module above is created directly, not through the hook, and the counter persists
        // between tests, so it is zeroed after every setup.
        recreated = 0;
    }
    void cleanup()
    {
        // The module is dropped before the session is reset, so the next test's init starts from
        // neither.
        global.reset();
        Session::reset();
    }

    void aCommandLineBackupRestoresThroughTheWindowAskingAboutAnOlderDictionary()
    {
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("backup"), QStringLiteral("--data-root"), inst->dataRoot(), QStringLiteral("--entry"),
                         QStringLiteral("000"), archive()})
                     .exitCode,
                 0);
        // Raising the live dictionary one above the archive's makes the backup's version the lower
        // one, which brings up the dictionary question.
        const int newer = BackupJob::dictionaryVersion(inst->dataRoot()) + 1;
        setVersion(inst->tabelasDir(), newer);
        setField(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp"), QStringLiteral("MUDOU"));

        TForBac w(setup(), inst->configFile());
        w.show();
        // Page 1 is the restore page; OpenEditEnter loads the archive's description into the list
        // and the title.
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
            // Answering No to the dictionary question must stop the restore before anything is
            // replaced or the module is released.
            boxes.answer(MsgAnswer::No);
            w.BtRestaurarClick();
            QCOMPARE(boxes.texts(), QStringList{question});
            QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp")).toString(),
                     QStringLiteral("MUDOU"));
            QCOMPARE(recreated, 0);
        }
        ScriptedMessages boxes;
        // Two Yes answers: the dictionary question, then the replace question; the success message
        // takes no scripted answer.
        boxes.answer(MsgAnswer::Yes);
        boxes.answer(MsgAnswer::Yes);
        w.BtRestaurarClick();
        QCOMPARE(boxes.texts(), (QStringList{question, replacing(w, QStringLiteral("000 - ARQUIVOS PADRÕES")),
                                             QStringLiteral("Restauração concluída com sucesso!")}));
        QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp")).toString(),
                 QStringLiteral("EMPRESA DEMONSTRACAO"));
        // The dictionary stayed as it was; the global module is open again.
        QCOMPARE(BackupJob::dictionaryVersion(inst->dataRoot()), newer);
        QCOMPARE(recreated, 1);
        QVERIFY(TTabPadroes::instance());
        QCOMPARE(w.busyState(), 0);
    }

    // Another computer with the program open at its password window: the
    // window refuses through the rule the command line uses, and closes
    // nothing of its own; once that copy ends the restore goes through.
    void aRestoreOfTheGlobalTablesWaitsForOtherCopiesToClose()
    {
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("backup"), QStringLiteral("--data-root"), inst->dataRoot(), QStringLiteral("--entry"),
                         QStringLiteral("000"), archive()})
                     .exitCode,
                 0);
        setField(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp"), QStringLiteral("MUDOU"));
        // The peer opens the program at the path this config describes and prints "ready" once it
        // is open.
        inst->writeStandardConfig();
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("core_peer")), {QStringLiteral("open"), inst->programPath()});
        QVERIFY(peer.waitForReadyRead(30000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("ready"));

        TForBac w(setup(), inst->configFile());
        w.show();
        w.Paginas->setCurrentIndex(1);
        w.OpenEdit->setText(archive());
        w.OpenEditEnter();
        select(w, {QStringLiteral("000")});
        const QString asked = replacing(w, QStringLiteral("000 - ARQUIVOS PADRÕES"));
        {
            ScriptedMessages boxes;
            boxes.answer(MsgAnswer::Yes);
            w.BtRestaurarClick();
            // The refusal text is the one the CLI's rule produces for one open copy; the user has
            // already said Yes to the replace question.
            QCOMPARE(boxes.texts(), (QStringList{asked, BackupEntries::copiesOpenText(0, 1)}));
            QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Há 1 computador com o sistema aberto")));
        }
        QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp")).toString(),
                 QStringLiteral("MUDOU"));
        // No rebuild and the module still alive: the window released nothing before the refusal.
        QCOMPARE(recreated, 0);
        QVERIFY(TTabPadroes::instance());

        // Once the peer ends, the same window and archive restore normally.
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(30000));
        ScriptedMessages boxes;
        boxes.answer(MsgAnswer::Yes);
        w.BtRestaurarClick();
        QCOMPARE(boxes.texts(), (QStringList{asked, QStringLiteral("Restauração concluída com sucesso!")}));
        QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp")).toString(),
                 QStringLiteral("EMPRESA DEMONSTRACAO"));
    }

    void aWindowBackupRestoresThroughTheCommandLine()
    {
        TForBac w(setup(), inst->configFile());
        w.show();
        // Row 1 of the list is the demo company, so row 0 is the global entry.
        QCOMPARE(w.Lb_Conteudo->item(1)->text(), QStringLiteral("001 - EMPRESA DEMONSTRACAO"));
        w.SaveEdit->setText(archive());
        select(w, {QStringLiteral("000"), QStringLiteral("001")});
        {
            ScriptedMessages boxes;
            w.BtGerarClick();
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Backup concluído com sucesso!")});
        }
        // A backup that includes the global entry frees and rebuilds the module once.
        QCOMPARE(recreated, 1);
        IniFile config(inst->configFile());
        QVERIFY(config.load());
        // The folder of the last backup is saved to the config with a trailing slash.
        QCOMPARE(config.value(QStringLiteral("Backup"), QStringLiteral("Caminho")), inst->root() + QStringLiteral("copias/"));

        const QString company = inst->tabelasDir() + QStringLiteral("001");
        setField(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("MUDOU"));
        const CliRun restored = runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("restore"), QStringLiteral("--data-root"), inst->dataRoot(),
                                        QStringLiteral("--entry"), QStringLiteral("001"), archive()});
        QCOMPARE(restored.exitCode, 0);
        // The CLI restore's output must contain an arrow.
        QVERIFY(restored.out.contains(QStringLiteral("→")));
        QVERIFY(fieldOf(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString()
                != QStringLiteral("MUDOU"));
        // backup-info reads the window's archive and reports the session's operator.
        const CliRun info = runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("backup-info"), archive()});
        QCOMPARE(info.exitCode, 0);
        QVERIFY(info.out.contains(QStringLiteral("operador: MASTER")));
    }

    // A running backup is cancelled through the close question, asked by
    // closing the window or by Esc: no archive is left and every entry is
    // released (markers gone, the global module open again), for both kinds.
    void cancelThroughTheCloseQuestion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("escape");
        QTest::newRow("7-Zip, window closed") << QStringLiteral("Bkp01-02.mbk") << false;
        QTest::newRow("7-Zip, Esc") << QStringLiteral("Bkp01-02.mbk") << true;
        QTest::newRow("older kind, Esc") << QStringLiteral("Copia.bck") << true;
    }
    void cancelThroughTheCloseQuestion()
    {
        QFETCH(QString, name);
        QFETCH(bool, escape);
        const QString folder = inst->root() + QStringLiteral("copias");
        // The folder is made first, so the name check passes and the backup actually starts.
        QVERIFY(QDir().mkpath(folder));
        TForBac w(setup(), inst->configFile());
        w.show();
        // Esc only reaches the list when the window is active.
        QApplication::setActiveWindow(&w);
        w.SaveEdit->setText(folder + QLatin1Char('/') + name);
        select(w, {QStringLiteral("000"), QStringLiteral("001")});
        ScriptedMessages boxes;
        // The single Yes answers the cancel question; the failure message that follows takes no
        // scripted answer.
        boxes.answer(MsgAnswer::Yes);
        // The zero-delay timer fires only once BtGerarClick lets the event loop run during the
        // backup, so the close or Esc lands while the backup is running.
        QTimer::singleShot(0, &w, [&] {
            if (escape)
                QTest::keyClick(w.Lb_Conteudo, Qt::Key_Escape);
            else
                w.close();
        });
        w.BtGerarClick();
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("Deseja cancelar o processo de backup?"),
                                             QStringLiteral("Backup cancelado ou com falha!")}));
        // Answering Yes cancels the backup but keeps the window open; the close itself is refused.
        QVERIFY(w.isVisible());
        QCOMPARE(w.busyState(), 0);
        // Nothing is left in the folder, hidden files included: neither the archive nor any
        // temporary file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
        QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 0)));
        QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 1)));
        QCOMPARE(recreated, 1);
        QVERIFY(TTabPadroes::instance());
        QVERIFY(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp")).isNull());
        // Idle again, the window closes at once.
        w.close();
        QVERIFY(!w.isVisible());
    }

    // The older kind's writer fails on a table file it cannot read: the
    // entries are released before the error is shown.
    void anOlderKindFailureReleasesBeforeItIsShown()
    {
        // A socket bound at a .db path in the company folder is a table file that cannot be read,
        // which makes the older kind's writer fail.
        const QString unreadable = inst->tabelasDir() + QStringLiteral("001/Soquete.db");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(unreadable);
        // The encoded path plus its terminating zero must fit in sun_path, or the copy would
        // overrun it.
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        qstrcpy(address.sun_path, path.constData());
        // bind creates the socket's file at that path.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);

        TForBac w(setup(), inst->configFile());
        w.show();
        w.SaveEdit->setText(inst->root() + QStringLiteral("Copia.bck"));
        select(w, {QStringLiteral("000"), QStringLiteral("001")});
        ScriptedMessages boxes;
        bool releasedFirst = false;
        // The check runs when the error box is asked for, so it records whether markers were gone
        // and the module rebuilt before the error appeared.
        boxes.onAsk = [&](const MessageRequest &) {
            releasedFirst = !QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 0))
                            && !QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 1)) && recreated == 1
                            && TTabPadroes::instance();
        };
        w.BtGerarClick();
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().icon, MsgIcon::Error);
        // The error text ends with the path of the file that could not be read.
        QVERIFY2(boxes.lastText().endsWith(unreadable), qPrintable(boxes.lastText()));
        QVERIFY(releasedFirst);
        QVERIFY(!QFileInfo::exists(inst->root() + QStringLiteral("Copia.bck")));
    }

    // Tab acts as Enter: the typed name's folder is checked.
    void tabChecksTheTypedFolder()
    {
        TForBac w(setup(), inst->configFile());
        w.show();
        QApplication::setActiveWindow(&w);
        w.SaveEdit->setFocus();
        // The folder "falta" does not exist under the root.
        w.SaveEdit->setText(inst->root() + QStringLiteral("falta/Copia"));
        ScriptedMessages boxes;
        // Tab leaves the field and triggers the same check as Enter.
        QTest::keyClick(w.SaveEdit, Qt::Key_Tab);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Diretório não encontrado!")});
    }

    void refusalsOfTheWindow()
    {
        TForBac w(setup(), inst->configFile());
        w.show();
        ScriptedMessages boxes;
        // Four attempts in turn: an empty name, no entries selected, a restore with no file named,
        // and a restore of a missing file; each gives one message in that order.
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

    // A restore replaces what is there: it asks first, naming what and from
    // when, with No as the answer Enter gives; No leaves everything.
    void aRestoreAsksFirstNamingWhatItReplaces()
    {
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("backup"), QStringLiteral("--data-root"), inst->dataRoot(), QStringLiteral("--entry"),
                         QStringLiteral("001"), archive()})
                     .exitCode,
                 0);
        const QString company = inst->tabelasDir() + QStringLiteral("001");
        setField(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("MUDOU"));
        TForBac w(setup(), inst->configFile());
        w.show();
        w.Paginas->setCurrentIndex(1);
        w.OpenEdit->setText(archive());
        w.OpenEditEnter();
        select(w, {QStringLiteral("001")});
        const QString question = replacing(w, QStringLiteral("001 - EMPRESA DEMONSTRACAO"));
        // This checks that the part replacing() takes from the title is really a date.
        QVERIFY(QDate::fromString(w.Ed_Titulo1->text().mid(10, 10), QStringLiteral("dd/MM/yyyy")).isValid());
        {
            // With nothing scripted the box gets the default button's answer, here No, so the
            // restore stops before any marker is made.
            ScriptedMessages boxes; // nothing scripted: Enter's answer
            w.BtRestaurarClick();
            QCOMPARE(boxes.texts(), QStringList{question});
            QCOMPARE(boxes.shown().first().buttons, MsgButtons::YesNoDefaultNo);
            QCOMPARE(boxes.shown().first().icon, MsgIcon::Confirmation);
            QCOMPARE(fieldOf(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString(),
                     QStringLiteral("MUDOU"));
            QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 1)));
        }
        ScriptedMessages boxes;
        boxes.answer(MsgAnswer::Yes);
        w.BtRestaurarClick();
        QCOMPARE(boxes.texts(), (QStringList{question, QStringLiteral("Restauração concluída com sucesso!")}));
        QVERIFY(fieldOf(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString()
                != QStringLiteral("MUDOU"));
    }

    // The archive's name edited without Enter: the restore reads the file
    // named now (its entries, its dictionary version), not the one shown.
    void aRestoreDescribesTheFileItRestores()
    {
        const int current = BackupJob::dictionaryVersion(inst->dataRoot());
        const QString older = inst->root() + QStringLiteral("copias/Antigo.mbk");
        // The older archive is made while the dictionary is one version lower, then the version is
        // put back.
        setVersion(inst->tabelasDir(), current - 1);
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("backup"), QStringLiteral("--data-root"), inst->dataRoot(), QStringLiteral("--entry"),
                         QStringLiteral("000"), older})
                     .exitCode,
                 0);
        setVersion(inst->tabelasDir(), current);
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("backup"), QStringLiteral("--data-root"), inst->dataRoot(), QStringLiteral("--entry"),
                         QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"), archive()})
                     .exitCode,
                 0);
        TForBac w(setup(), inst->configFile());
        w.show();
        w.Paginas->setCurrentIndex(1);
        w.OpenEdit->setText(archive());
        w.OpenEditEnter();
        QCOMPARE(w.Lb_Conteudo->count(), 2);
        select(w, {QStringLiteral("000"), QStringLiteral("001")});
        // The name is changed without Enter, so the list still shows the two entries of the other
        // archive.
        w.OpenEdit->setText(older);
        ScriptedMessages boxes;
        boxes.answer(MsgAnswer::No);
        w.BtRestaurarClick();
        // The older archive's dictionary is asked about; its one entry stays chosen.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Versão do Dicionário de Dados (TbStr) no backup é menor que \r\no "
                                                           "esperado pelo sistema. Esta tabela não será restaurada!\r\n"
                                                           "Confirma a restauração?")});
        // The restore describes the file now named, so the list shrinks to its single entry, which
        // stays selected.
        QCOMPARE(w.Lb_Conteudo->count(), 1);
        QCOMPARE(w.Lb_Conteudo->item(0)->text(), QStringLiteral("000 - ARQUIVOS PADRÕES"));
        QVERIFY(w.Lb_Conteudo->item(0)->isSelected());
        // No on the dictionary question leaves the module untouched.
        QCOMPARE(recreated, 0);
    }

    // Both file dialogs preselect the kind the box names: the 7-Zip kind
    // unless the box holds an older kind's name.
    void fileDialogsPreselectTheKindOfTheBox()
    {
        struct Recording : FileDialogService
        {
            QStringList filters;
            ScopedSeam<FileDialogService> seam{*this};
            QString openFileName(QWidget *, const QString &, const QString &, const QString &filter) override
            {
                // Only the first filter of the ";;"-separated list is kept, which is the one the
                // dialog would preselect.
                filters << filter.section(QStringLiteral(";;"), 0, 0);
                // The empty return acts as a cancelled dialog, so the boxes keep the names the
                // test typed.
                return {};
            }
            QString saveFileName(QWidget *, const QString &, const QString &, const QString &filter) override
            {
                filters << filter.section(QStringLiteral(";;"), 0, 0);
                return {};
            }
            QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
        } dialogs;
        TForBac w(setup(), inst->configFile());
        w.show();
        // Five dialogs in turn: saving under the default name, saving under a .bck name, opening
        // with an empty box, opening a .bck and opening a .mbk; only a .bck name picks the older
        // filter.
        w.BtProcurarClick();
        w.SaveEdit->setText(inst->root() + QStringLiteral("Copia.bck"));
        w.BtProcurarClick();
        w.BtAbrirClick();
        w.OpenEdit->setText(inst->root() + QStringLiteral("Copia.bck"));
        w.BtAbrirClick();
        w.OpenEdit->setText(archive());
        w.BtAbrirClick();
        const QString sevenZip = QStringLiteral("Arquivos de Backup (*.mbk)");
        const QString olderKind = QStringLiteral("Arquivos de Backup Antigo (*.bck)");
        QCOMPARE(dialogs.filters, (QStringList{sevenZip, olderKind, sevenZip, olderKind, sevenZip}));
    }

    void theDefaultNameFollowsTheDate()
    {
        // The name is "Bkp", day and month as dd-MM, then ".mbk": 3 Feb gives Bkp03-02.mbk, and a
        // folder without a trailing slash gets one.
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
        // From 10 March, a backup on 6 March is four days old and due at any time of day; one on 7
        // March is three days old and not due; a null date is always due.
        QVERIFY(TForAvisoBackup::due(QDateTime(QDate(2025, 3, 6), QTime(23, 59)), today));
        QVERIFY(TForAvisoBackup::due(QDateTime(QDate(2025, 3, 6), QTime(0, 0)), today));
        QVERIFY(!TForAvisoBackup::due(QDateTime(QDate(2025, 3, 7), QTime(0, 0)), today));
        QVERIFY(!TForAvisoBackup::due(QDateTime(QDate(2025, 3, 7), QTime(23, 59)), today));
        QVERIFY(TForAvisoBackup::due(QDateTime(), today));
    }
    void showsTheDateOrNeverAndBacksUpNow()
    {
        // A null date shows "Nunca efetuado!"; any other date shows as dd/MM/yyyy.
        TForAvisoBackup never(QDateTime(), {});
        QCOMPARE(never.LbBackup->text(), QStringLiteral("Nunca efetuado!"));
        int ran = 0;
        TForAvisoBackup old(QDateTime(QDate(2025, 3, 6), QTime(9, 0)), [&] { ++ran; });
        QCOMPARE(old.LbBackup->text(), QStringLiteral("06/03/2025"));
        old.show();
        // The button runs the callback once and hides the window.
        old.btBackup->click();
        QCOMPARE(ran, 1);
        QVERIFY(!old.isVisible());
    }
};

REMETIX_TEST(BackupWindowTest)
REMETIX_TEST(BackupReminderTest)
#include "BackupWindowTest.moc"
