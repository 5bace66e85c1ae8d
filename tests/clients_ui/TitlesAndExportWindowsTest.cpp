/*
 * Drives the field-titles window (TForTit) and the export window (TForExp) against a started
 * ClientWindowFixture, checking what they store, write and show. ScriptedSave is built with a seam
 * over itself, so the export's save dialog reaches it. It records the directory and filter the
 * export asks with, and returns a scripted path. ScriptedMessages and RecordedProgress capture the
 * message boxes and progress texts. The tests cover saving and reading back titles and filter
 * marks, and a save that meets titles changed by a peer process. They also cover moving fields
 * between the export lists, the exact CSV bytes written, stopping an export by closing, and a
 * write that fails once a file-size limit is reached.
 */
#include "ClientWindowFixture.h"

#include "clients/FieldTitles.h"
#include "clients_ui/UniCli.h"
#include "clients_ui/UniTit.h"
#include "core/FileDialogs.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "export_ui/UniExp.h"
#include "storage/Table.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// Of the three dialog calls only saveFileName does anything; the open and directory dialogs always
// answer with an empty string.
class ScriptedSave : public FileDialogService
{
public:
    ScriptedSave() : seam_(*this) {}
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    // Keeps the dir and filter the caller passed, so a test can check them after the click (the
    // export passes "OUTLOOK.CSV" as dir), and returns whatever answer holds at that moment.
    QString saveFileName(QWidget *, const QString &, const QString &dir, const QString &filter) override
    {
        askedDir = dir;
        askedFilter = filter;
        return answer;
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    // answer must be set before the click that opens the dialog; askedDir and askedFilter stay
    // empty until the dialog has been asked for once.
    QString answer, askedDir, askedFilter;

private:
    ScopedSeam<FileDialogService> seam_;
};

// Gives back the whole file, or the marker "<sem arquivo>" when it cannot be opened, so a failing
// QCOMPARE shows the file was absent instead of comparing against empty bytes.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

// field is 1-based: tick(list, 7) checks item(6), the same numbering as Ed_Campo7.
void tick(QListWidget *list, int field) { list->item(field - 1)->setCheckState(Qt::Checked); }

// Double-clicks the item of list whose text ends with " - title".
void doubleClick(QListWidget *list, const QString &title)
{
    // Only the first item whose text ends with " - title" is used; the row is made current before
    // the signal is emitted, so a handler reading the current row sees that item. No match fails
    // the test with the title as its message.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().endsWith(QStringLiteral(" - ") + title)) {
            list->setCurrentRow(i);
            emit list->itemDoubleClicked(list->item(i));
            return;
        }
    QFAIL(qPrintable(title));
}

} // namespace

class TitlesAndExportWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Checks the filter rules alongside the titles: a mark is only kept on a field with a title,
    // and no more than two marks are kept. Ticking field 1 is undone, and so is field 5, the third
    // tick, even though it has the title MARCA.
    void titlesAndFilterMarksAreSavedAndRead()
    {
        ClientWindowFixture fx;
        QVERIFY(fx.start());
        QVERIFY(!FieldTitles::read(fx.centralDir()).exists);
        {
            TForTit window;
            QVERIFY(window.ready());
            window.show();
            window.box(QStringLiteral("Ed_Campo3"))->setText(QStringLiteral("COR"));
            window.box(QStringLiteral("Ed_Campo7"))->setText(QStringLiteral("TAMANHO"));
            window.box(QStringLiteral("Ed_Campo5"))->setText(QStringLiteral("MARCA"));
            window.box(QStringLiteral("Ed_Col2"))->setText(QStringLiteral("Atacado"));
            tick(window.Cb_Filtro, 1); // no title: undone
            tick(window.Cb_Filtro, 7);
            tick(window.Cb_Filtro, 3);
            tick(window.Cb_Filtro, 5); // a third: undone
            QCOMPARE(window.Cb_Filtro->item(0)->checkState(), Qt::Unchecked);
            QCOMPARE(window.Cb_Filtro->item(4)->checkState(), Qt::Unchecked);
            // The window lives only in this block, so it is gone before the stored titles are read
            // back below.
            window.BtTit1->click();
        }
        // One TbTit row is kept; the filter comes back in field order, 3 then 7, although 7 was
        // ticked first; the column title from Ed_Col2 is stored under p02_tit; stamp reads 0 here,
        // 2 below while the peer holds the titles open, and 1 after this computer reloads them.
        const FieldTitles::Titles saved = FieldTitles::read(fx.centralDir());
        QCOMPARE(fx.count(QStringLiteral("TbTit")), 1);
        QCOMPARE(saved.filter[0], 3);
        QCOMPARE(saved.filter[1], 7);
        QCOMPARE(saved.title(7), QStringLiteral("TAMANHO"));
        QCOMPARE(saved.text.value(QStringLiteral("p02_tit")).toString(), QStringLiteral("Atacado"));
        QCOMPARE(saved.stamp, 0);

        // Read back by the window and by the client register.
        TForTit again;
        again.show();
        QCOMPARE(again.box(QStringLiteral("Ed_Campo7"))->text(), QStringLiteral("TAMANHO"));
        QCOMPARE(again.Cb_Filtro->item(2)->checkState(), Qt::Checked);
        QCOMPARE(again.Cb_Filtro->item(6)->checkState(), Qt::Checked);
        again.BtTit2->click();
        TForCli clients;
        // With titles stored, the client register shows its complement page; field 7's label is
        // built from its title in mixed case with a colon ("TAMANHO" gives "Tamanho:"), and
        // untitled field 1 gets only ":".
        QVERIFY(clients.pages()->isTabVisible(clients.pages()->indexOf(clients.complementoPage())));
        QCOMPARE(clients.box(QStringLiteral("Lb_Campo7")), QStringLiteral("Tamanho:"));
        QCOMPARE(clients.box(QStringLiteral("Lb_Campo1")), QStringLiteral(":"));
    }

    // Another computer (operator 2) opened the titles first and saves them
    // while this window is open: opening leaves its claim, and this save
    // asks instead of writing over its titles; reloading shows them.
    void titlesSavedByAnotherComputerAreNotOverwritten_data()
    {
        // The same refusal and reload must happen whether record locking is on or off.
        QTest::addColumn<bool>("locking");
        QTest::newRow("locking on") << true;
        QTest::newRow("locking off") << false;
    }
    void titlesSavedByAnotherComputerAreNotOverwritten()
    {
        QFETCH(bool, locking);
        ClientWindowFixture fx;
        QVERIFY(fx.start());
        Session::values().LockingActive = locking;
        fx.setTitle(1, QStringLiteral("ANTES"));
        // titles_peer is given the program dir, the central dir, the title it will save and the
        // locking flag; it answers "ready 2" once it has the titles open as operator 2, and saves
        // when it reads "go".
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("titles_peer")),
                   {QStringLiteral("edit"), Session::values().ProgramDir, fx.centralDir(), QStringLiteral("DO OUTRO"),
                    QLatin1String(locking ? "on" : "off")});
        QVERIFY(peer.waitForReadyRead(60000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("ready 2"));

        TForTit window;
        window.show();
        // Opened after the peer, this window reads the old title, while the stored stamp is still
        // the peer's 2.
        QCOMPARE(window.box(QStringLiteral("Ed_Campo1"))->text(), QStringLiteral("ANTES"));
        QCOMPARE(FieldTitles::read(fx.centralDir()).stamp, 2);
        peer.write("go\n");
        QVERIFY(peer.waitForFinished(60000));
        // A nonzero exit puts the peer's stderr into the failure message.
        QVERIFY2(peer.exitCode() == 0, peer.readAllStandardError().constData());

        ScriptedMessages boxes;
        window.box(QStringLiteral("Ed_Campo1"))->setText(QStringLiteral("MEU"));
        // Cancel leaves the peer's title on file and the window open; the text shows the question
        // offers "Sim" to reload.
        boxes.answer(MsgAnswer::Cancel);
        window.BtTit1Click();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8(
                                    "ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\n"
                                    "Registro já modificado por outro usuário.\r\n"
                                    "Para recarregar o registro escolha \"Sim\".\r\nPara cancelar a operação escolha \"Cancelar\".")});
        QCOMPARE(FieldTitles::read(fx.centralDir()).title(1), QStringLiteral("DO OUTRO"));
        QVERIFY(window.isVisible());
        // Yes reloads instead of writing: the box shows "DO OUTRO" and the stamp becomes 1; the
        // next save then writes "MEU" with no further box, so two texts in all.
        boxes.answer(MsgAnswer::Yes);
        window.BtTit1Click();
        QCOMPARE(window.box(QStringLiteral("Ed_Campo1"))->text(), QStringLiteral("DO OUTRO"));
        QCOMPARE(FieldTitles::read(fx.centralDir()).stamp, 1);
        window.box(QStringLiteral("Ed_Campo1"))->setText(QStringLiteral("MEU"));
        window.BtTit1Click();
        QCOMPARE(boxes.texts().size(), 2);
        QCOMPARE(FieldTitles::read(fx.centralDir()).title(1), QStringLiteral("MEU"));
    }

    // Lb_Disp items read "NNN - title"; mid(6) drops the three digits and " - " to leave the
    // title.
    void exportListsMoveAndReset()
    {
        ClientWindowFixture fx;
        QVERIFY(fx.start());
        TForExp window;
        QCOMPARE(window.Cb_Origem->currentText(), QStringLiteral("Cliente"));
        QVERIFY(window.Lb_Disp->count() > 40);
        QCOMPARE(window.Lb_Disp->item(2)->text(), QStringLiteral("003 - Nome"));
        const int all = window.Lb_Disp->count();
        doubleClick(window.Lb_Disp, QStringLiteral("Nome"));
        doubleClick(window.Lb_Disp, QStringLiteral("Cidade"));
        QCOMPARE(window.Lb_Selec->item(1)->text().mid(6), QStringLiteral("Cidade"));
        // A field moved back is appended at the end of Lb_Disp, not returned to its old row: with
        // all items, Nome lands at all - 2 after two moved out and one back.
        doubleClick(window.Lb_Selec, QStringLiteral("Nome"));
        QCOMPARE(window.Lb_Selec->count(), 1);
        QCOMPARE(window.Lb_Disp->item(all - 2)->text().mid(6), QStringLiteral("Nome"));
        window.BtVaiTodos->click();
        QCOMPARE(window.Lb_Disp->count(), 0);
        QCOMPARE(window.Lb_Selec->count(), all);
        window.BtVemTodos->click();
        QCOMPARE(window.Lb_Disp->count(), all);
        window.Lb_Disp->setCurrentRow(0);
        window.BtVai->click();
        window.Cb_Del->setCurrentIndex(1);
        // Reactivating the window empties the selected list and leaves the delimiter box reading
        // ";" even after index 1 was picked.
        window.FormActivate(); // back to the window from another one
        QCOMPARE(window.Lb_Selec->count(), 0);
        QCOMPARE(window.Cb_Del->currentText(), QStringLiteral(";"));
    }

    // A filter left in an open client register changes nothing: every client
    // goes out, in code order, whatever its situation.
    void exportWritesEveryClientAndSaysSo()
    {
        ClientWindowFixture fx;
        QVERIFY(fx.start());
        fx.addClient(2, QStringLiteral("BETO"), {{QStringLiteral("cid_cli"), QStringLiteral("LONDRINA; PR")}, {QStringLiteral("sit_cli"), QStringLiteral("I")}});
        fx.addClient(1, QStringLiteral("ANA"), {{QStringLiteral("cid_cli"), QStringLiteral("CURITIBA")}});
        fx.addClient(3, QStringLiteral("CAIO"), {{QStringLiteral("sit_cli"), QStringLiteral("X")}});
        TForCli clients;
        Table &shared = TTabEmpresa::instance()->TbCli;
        // Filtering the shared TbCli cursor down to client 3 must not narrow the export, which
        // still writes all three clients.
        shared.setFilter(QStringLiteral("cod_cli = 3"));
        shared.setFiltered(true);
        QCOMPARE(shared.recordCount(), 1);

        ScriptedMessages messages;
        ScriptedSave save;
        RecordedProgress progress;
        TForExp window;
        // With no field selected the click only shows a message; no save dialog is asked for.
        window.BtExp1->click();
        QCOMPARE(messages.lastText(), QStringLiteral("Não há campos selecionados!"));
        doubleClick(window.Lb_Disp, QStringLiteral("Nome"));
        doubleClick(window.Lb_Disp, QStringLiteral("Cidade"));
        const QDir dir(fx.centralDir() + QStringLiteral("../../"));
        // The answer has no extension and the file appears as "saida.CSV", so the export adds
        // ".CSV" itself.
        save.answer = dir.absoluteFilePath(QStringLiteral("saida"));
        window.BtExp1->click();
        QCOMPARE(save.askedDir, QStringLiteral("OUTLOOK.CSV"));
        QVERIFY(save.askedFilter.startsWith(QStringLiteral("Campos separados por vírgula")));
        QCOMPARE(messages.lastText(), QStringLiteral("Concluido!"));
        // Each field is followed by ";" and each line ends in CRLF; rows come in code order (1, 2,
        // 3) though added as 2, 1, 3; a value holding ";" is quoted, and CAIO's missing city
        // leaves an empty field.
        QCOMPARE(bytes(save.answer + QStringLiteral(".CSV")),
                 QByteArray("Nome;Cidade;\r\nANA;CURITIBA;\r\nBETO;\"LONDRINA; PR\";\r\nCAIO;;\r\n"));
        QCOMPARE(progress.nonEmpty().last(), QStringLiteral("Exportando clientes: 3 de 3 (100%)"));
        // An empty last progress text clears the progress display once the count has reached 3 of
        // 3.
        QVERIFY(progress.texts.last().isEmpty());
    }

    // Closing the window while it writes stops the export; the window stays
    // until the export has returned.
    void closingDuringAnExportCancelsIt()
    {
        ClientWindowFixture fx;
        QVERIFY(fx.start());
        fx.addClient(1, QStringLiteral("ANA"));
        ScriptedMessages messages;
        ScriptedSave save;
        TForExp window;
        window.show();
        doubleClick(window.Lb_Disp, QStringLiteral("Nome"));
        save.answer = QDir(fx.centralDir() + QStringLiteral("../../")).absoluteFilePath(QStringLiteral("fechada.csv"));
        // The zero-time timer only fires when events are processed, so the close request arrives
        // while the export is running inside the click.
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        window.BtExp1->click();
        QCOMPARE(messages.lastText(), QStringLiteral("Exportação cancelada!"));
        // The close during the export was refused, the cancelled export left no file, and a close
        // afterwards succeeds.
        QVERIFY(window.isVisible());
        QVERIFY(!QFile::exists(save.answer));
        QVERIFY(window.close());
    }

    void aFullDiskIsReportedAndLeavesNoFile()
    {
        ClientWindowFixture fx;
        QVERIFY(fx.start());
        // 300 clients with 60-character names make an output of roughly 300 × 62 bytes, far beyond
        // the 4096-byte limit set below.
        const QString longName(60, QLatin1Char('N'));
        for (int i = 1; i <= 300; ++i)
            fx.addClient(i, longName);
        ScriptedMessages messages;
        ScriptedSave save;
        TForExp window;
        doubleClick(window.Lb_Disp, QStringLiteral("Nome"));
        save.answer = QDir(fx.centralDir() + QStringLiteral("../../")).absoluteFilePath(QStringLiteral("cheio.csv"));
        // Ignoring SIGXFSZ keeps the process alive when a write passes the limit; the write then
        // fails with an error the export has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        window.BtExp1->click();
        // The limit is restored right after the click, before any QCOMPARE can end the test early
        // with it still in force.
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().last().icon, MsgIcon::Error);
        QVERIFY(messages.lastText().startsWith(QStringLiteral("Não foi possível gravar o arquivo indicado!\r\n")));
        QVERIFY(!QFile::exists(save.answer));
    }
};

REMETIX_TEST(TitlesAndExportWindowsTest)
#include "TitlesAndExportWindowsTest.moc"
