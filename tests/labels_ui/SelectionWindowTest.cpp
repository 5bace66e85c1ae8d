/*
 * Checks the label selection window against the command line on a demo installation. DemoSession
 * builds the installation through the command-line tool, logs in and opens company 1, and lets a
 * test move the models window, change the models file from a separate process and read the printer
 * output file. Each test slot starts its own DemoSession and scripts message boxes, so it can
 * compare the window's printed bytes, dialogs, log lines, focus moves and preview pages with what
 * the command-line run or the settings give. The PDF and queue checks read page counts through
 * pdfinfo and a private CUPS server.
 */
#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "core/FileDialogs.h"
#include "labels/LabelLog.h"
#include "labels/PrinterSetup.h"
#include "labels_ui/UniCfEtq.h"
#include "labels_ui/UniImpEtq.h"
#include "labels_ui/UniVisEtq.h"
#include "labels_ui/Unietq.h"
#include "ui/RegisterGrid.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/PrivateCups.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The demo installation, its company open as the program opens it.
class DemoSession
{
public:
    // Order matters: the demo data must exist before the master login, and the session must point
    // at company 1 before TTabEmpresa::create can open it. Returns false at the first step that
    // fails.
    bool start()
    {
        if (runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--demo"),
                    QStringLiteral("--data-root"), inst.dataRoot()})
                .exitCode
            != 0)
            return false;
        // A null result means the login failed, and start gives up.
        global = loginMaster(inst);
        if (!global)
            return false;
        SessionValues &s = Session::values();
        // Company and central are the same company 1, whose folder "001/" is also the one the
        // command-line runs name with --company 001.
        s.CompanyCode = s.CentralCode = 1;
        s.CompanyDir = s.CentralDir = inst.tabelasDir() + QStringLiteral("001/");
        TTabEmpresa::replace(new TTabEmpresa);
        return TTabEmpresa::instance()->create(1, 0);
    }
    ~DemoSession()
    {
        // Tears down in the reverse order of start, so no open table or company object outlives
        // the session values it was built on.
        OpenTableRegister::renew();
        TTabEmpresa::replace(nullptr);
        global.reset();
        Session::reset();
    }
    // The models window standing on the model of that name.
    std::unique_ptr<TForEtq> modelsOn(const QString &name) const
    {
        auto models = std::make_unique<TForEtq>();
        standOn(*models, name);
        return models;
    }
    static void standOn(TForEtq &models, const QString &name)
    {
        // Moves the models grid's table to the record whose nom_etq equals name. A selection
        // window opened on this models window follows the move, as its Lb_Modelo text shows.
        QVERIFY(models.grid()->table()->locate(QStringLiteral("nom_etq"), {name}));
    }
    // Another computer writing into the models file.
    bool otherComputer(const QString &sql) const
    {
        QProcess sqlite;
        // The sqlite3 tool runs as a separate process on the same table file, so the program only
        // sees the change if it reads the file again.
        sqlite.start(QStringLiteral("sqlite3"), {TableFile::path(inst.tabelasDir(), QStringLiteral("Tbetq")), sql});
        // True only when sqlite3 ends normally with exit code 0 within 30 seconds.
        return sqlite.waitForFinished(30000) && sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0;
    }
    QByteArray printed() const
    {
        // Both the window and the command line print into impressora.prn under the data root. An
        // absent file reads as an empty array, which the tests take to mean nothing was printed.
        QFile f(inst.dataRoot() + QStringLiteral("impressora.prn"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempInstallation inst;
    std::unique_ptr<TTabPadroes> global;
};

// The save dialog answering the file the test chose.
class ScriptedSave : public FileDialogService
{
public:
    ScriptedSave() : seam_(*this) {}
    // Only saveFileName answers, with whatever the test put in answer. The other dialogs answer an
    // empty string.
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return answer; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QString answer;

private:
    ScopedSeam<FileDialogService> seam_;
};

// A sheet model of 2 x 7 labels on A4 in the models file.
void addSheetModel(const QString &tabelas, const QString &name)
{
    // Appends and posts one record to Tbetq in the given tables folder, next to the demo models.
    Table models;
    models.setDirectory(tabelas);
    models.setTableName(QStringLiteral("Tbetq"));
    models.open();
    models.append();
    const QList<QPair<QString, QVariant>> values{
        {"nom_etq", name},   {"tip_etq", "F"},    {"pag_etq", "A4"},   {"qcl_etq", 2},      {"epc_etq", 7},
        {"lar_etq", 99},     {"alt_etq", 38.1},   {"msu_etq", 15.2},   {"mla_etq", 4.7},    {"phz_etq", 101.6},
        {"pvt_etq", 38.1},   {"fmx_etq", 10},     {"fmn_etq", 6},      {"cba_etq", "S"},    {"flg_etq", "N"},
        {"ass_opr", 0}};
    for (const auto &[field, value] : values)
        models.setValue(field, value);
    models.post();
}

// Runs pdfinfo for up to 60 seconds and returns the digits after "Pages:" at the start of any
// output line. It returns an empty string when pdfinfo prints no such line.
QString pdfPages(const QString &file)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    info.waitForFinished(60000);
    const QRegularExpression pages(QStringLiteral("^Pages:\\s*(\\d+)"), QRegularExpression::MultilineOption);
    return pages.match(QString::fromUtf8(info.readAllStandardOutput())).captured(1);
}

} // namespace

// Each slot builds its own DemoSession, so no installation, session value or printer file carries
// over from one test to the next.
class SelectionWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // The same filters in the window and on the command line print the same bytes.
    void windowAndCommandLinePrintAlike()
    {
        DemoSession d;
        QVERIFY(d.start());
        ScriptedMessages boxes;
        // Opened on one model, the window prints with the one the models
        // window stands on when the run starts.
        const auto models = d.modelsOn(QStringLiteral("ETIQUETA 1 COLUNA"));
        TForCfEtq window(models.get());
        // The window lives on the stack, so closing it must not delete it.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // The command-line runs below pass --no-page-wait. The window must not wait between pages
        // either, or the outputs would differ.
        window.setPageWait(false);
        QCOMPARE(window.Lb_Modelo->text(), QStringLiteral("Modelo: ETIQUETA 1 COLUNA"));
        // Moving the models window after the selection window opened changes the model it shows
        // and prints with.
        DemoSession::standOn(*models, QStringLiteral("ETIQUETA 3 COLUNAS"));
        QCOMPARE(window.Lb_Modelo->text(), QStringLiteral("Modelo: ETIQUETA 3 COLUNAS"));
        // The name filter keeps its leading space. The log line "NOME:  A" shows it with two
        // spaces.
        window.edit(QStringLiteral("Ed_Nome"))->setText(QStringLiteral(" A"));
        window.edit(QStringLiteral("Ed_Dia1Cad"))->setText(QStringLiteral("1"));
        // The register dates have no year. On the command line they are written "1/3/" and
        // "15/10/".
        window.edit(QStringLiteral("Ed_Mes1Cad"))->setText(QStringLiteral("3"));
        window.edit(QStringLiteral("Ed_Dia2Cad"))->setText(QStringLiteral("15"));
        window.edit(QStringLiteral("Ed_Mes2Cad"))->setText(QStringLiteral("10"));
        window.SpEd_1->setValue(5);
        window.SpEd_2->setValue(180);
        window.RbCodigo->setChecked(true);
        window.check(QStringLiteral("Cb_FormCont"))->setChecked(false);
        window.BtCfEtq1Click();
        QCOMPARE(boxes.texts(), QStringList());
        // After the run, the print button and the filter group are enabled again.
        QVERIFY(window.BtCfEtq1->isEnabled() && window.Gb_Inf->isEnabled());
        const QByteArray fromWindow = d.printed();
        QVERIFY(fromWindow.size() > 200);

        // Every filter set in the window has its command-line option here, with --no-continuous
        // matching the unchecked Cb_FormCont.
        const CliRun cli = runCli({QStringLiteral("--exe-dir"), d.inst.exeDir(), QStringLiteral("labels"), QStringLiteral("--data-root"), d.inst.dataRoot(), QStringLiteral("--company"),
                                   QStringLiteral("001"), QStringLiteral("--model"), QStringLiteral("ETIQUETA 3 COLUNAS"),
                                   QStringLiteral("--name"), QStringLiteral(" A"), QStringLiteral("--registered-from"),
                                   QStringLiteral("1/3/"), QStringLiteral("--registered-to"), QStringLiteral("15/10/"),
                                   QStringLiteral("--code-from"), QStringLiteral("5"), QStringLiteral("--code-to"),
                                   QStringLiteral("180"), QStringLiteral("--order"), QStringLiteral("codigo"),
                                   QStringLiteral("--no-continuous"), QStringLiteral("--no-page-wait")});
        QVERIFY2(cli.exitCode == 0, qPrintable(cli.err));
        QVERIFY2(cli.out.contains(QString::fromUtf8("etiquetas,")), qPrintable(cli.out + cli.err));
        QCOMPARE(d.printed(), fromWindow);
        // Both runs logged, each with the same lines but the time.
        const QString log = LabelLog::read(Session::values().CompanyDir);
        // The same filter lines appear twice in the log, once per run.
        QCOMPARE(log.count(QStringLiteral("NOME:  A\r\nDATA DE CADASTRO: 1 / 3 /  a 15 / 10 / \r\nCÓDIGOS: 5 a 180\r\n")), 2);

        // The order by CEP, the start and the copies: window and command line alike too.
        window.RbCep->setChecked(true);
        window.SpEd_Inicio->setValue(2);
        window.SpEd_Copias->setValue(3);
        // The second window run reuses the earlier filters and adds CEP order, start 2 and 3
        // copies.
        window.BtCfEtq1Click();
        QCOMPARE(boxes.texts(), QStringList());
        const QByteArray byCep = d.printed();
        const CliRun cepRun = runCli({QStringLiteral("--exe-dir"), d.inst.exeDir(), QStringLiteral("labels"), QStringLiteral("--data-root"),
                                      d.inst.dataRoot(), QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                                      QStringLiteral("ETIQUETA 3 COLUNAS"), QStringLiteral("--name"), QStringLiteral(" A"),
                                      QStringLiteral("--registered-from"), QStringLiteral("1/3/"), QStringLiteral("--registered-to"),
                                      QStringLiteral("15/10/"), QStringLiteral("--code-from"), QStringLiteral("5"),
                                      QStringLiteral("--code-to"), QStringLiteral("180"), QStringLiteral("--order"), QStringLiteral("cep"),
                                      QStringLiteral("--start"), QStringLiteral("2"), QStringLiteral("--copies"), QStringLiteral("3"),
                                      QStringLiteral("--no-continuous"), QStringLiteral("--no-page-wait")});
        QVERIFY2(cepRun.exitCode == 0, qPrintable(cepRun.err));
        QCOMPARE(d.printed(), byCep);
        // With 3 copies the output must differ from the first run and be more than twice its size.
        QVERIFY(byCep != fromWindow && byCep.size() > 2 * fromWindow.size());
        QCOMPARE(LabelLog::read(Session::values().CompanyDir).count(QStringLiteral("CÓDIGOS: 5 a 180\r\nORDEM: CEP\r\n")), 2);

        // The route value holds quotes and an OR. It selects no record, and the tool exits with
        // code 2 and the "no records" message.
        const CliRun none = runCli({QStringLiteral("--exe-dir"), d.inst.exeDir(), QStringLiteral("labels"), QStringLiteral("--data-root"), d.inst.dataRoot(), QStringLiteral("--company"),
                                    QStringLiteral("001"), QStringLiteral("--model"), QStringLiteral("ETIQUETA 1 COLUNA"),
                                    QStringLiteral("--route"), QStringLiteral("A\" OR \"1\"=\"1")});
        QCOMPARE(none.exitCode, 2);
        QVERIFY(none.err.contains(QStringLiteral("Não existem registros nas condições especificadas!")));
    }

    // A sheet model's run goes where the window says: a PDF through the
    // program's save dialog, or the preview, whose "Imprimir" sends the
    // same sheets to the settings' queue (told plainly when there is none).
    void sheetRunsToPdfAndPreview()
    {
        DemoSession d;
        QVERIFY(d.start());
        addSheetModel(d.inst.tabelasDir(), QStringLiteral("FOLHA 2X7"));
        ScriptedMessages boxes;
        ScriptedSave save;
        const auto models = d.modelsOn(QStringLiteral("ETIQUETA 1 COLUNA"));
        TForCfEtq window(models.get());
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // The destination group is hidden for the one-column model and appears once the models
        // window stands on the sheet model.
        QVERIFY(window.Gb_Destino->isHidden());
        DemoSession::standOn(*models, QStringLiteral("FOLHA 2X7"));
        QVERIFY(!window.Gb_Destino->isHidden());
        // No queue is in the settings yet, so the window says so before any run.
        QCOMPARE(window.Lb_Fila->text(), QString::fromUtf8("Nenhuma fila de impressão configurada"));
        // The count of "DATA: " entries before any run is the baseline for the later log checks.
        const int logged = LabelLog::read(Session::values().CompanyDir).count(QStringLiteral("DATA: "));

        // 200 clients from the last label of the first sheet: 1 + 14 full sheets + 3 labels.
        window.SpEd_Inicio->setValue(14);
        window.RbPdf->setChecked(true);
        // The answer has no extension. The window adds ".pdf", and the expected path is built the
        // same way.
        save.answer = d.inst.root() + QStringLiteral("janela");
        window.BtCfEtq1Click();
        const QString pdf = save.answer + QStringLiteral(".pdf");
        // Reads the number at the start of the message's second line. For "...\n5 etiquetas sem
        // CEP..." this gives 5. With no second line it gives 0, and the expected message then
        // carries no suffix.
        const int withoutCep = boxes.texts().value(0).section(QLatin1Char('\n'), 1).section(QLatin1Char(' '), 0, 0).toInt();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("200 etiquetas em 16 folhas → %1%2").arg(pdf).arg(
                                    withoutCep > 0 ? QString::fromUtf8("\r\n%1 etiquetas sem CEP válido, sem código de barras.").arg(withoutCep)
                                                   : QString())});
        // The PDF has one page per sheet, the 16 of the message.
        QCOMPARE(pdfPages(pdf), QStringLiteral("16"));
        boxes.clear();

        // No queue in the settings: the run goes nowhere and says why.
        window.RbImpressora->setChecked(true);
        // With no queue configured the run prints nothing and shows one message that starts with
        // the same text as Lb_Fila.
        window.BtCfEtq1Click();
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().at(0).startsWith(QString::fromUtf8("Nenhuma fila de impressão configurada")), qPrintable(boxes.texts().at(0)));
        boxes.clear();

        window.RbVisualizar->setChecked(true);
        // Two copies of the 200 clients give 400 labels, still starting at label 14.
        window.SpEd_Copias->setValue(2);
        window.BtCfEtq1Click();
        QCOMPARE(boxes.texts(), QStringList());
        // The preview is a top-level widget of its own. A QPointer lets the test notice if it gets
        // deleted.
        QPointer<TForVisEtq> preview;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<TForVisEtq *>(w))
                preview = found;
        QVERIFY(preview);
        // 400 labels from label 14: 1 + 28 full sheets + 7 labels.
        QCOMPARE(preview->pageCount(), 30);
        QCOMPARE(preview->Lb_Folha->text(), QStringLiteral("Folha 1 de 30"));
        // Jumping to the last sheet must show 30 of 30 and leave no next sheet.
        preview->BtUltima->click();
        QCOMPARE(preview->Lb_Folha->text(), QStringLiteral("Folha 30 de 30"));
        QVERIFY(!preview->BtProxima->isEnabled());
        // Both runs logged, the preview's "Imprimir" is no run of its own.
        QCOMPARE(LabelLog::read(Session::values().CompanyDir).count(QStringLiteral("DATA: ")), logged + 2);

        // A private CUPS server with one queue, FOLHAS, saved as this workstation's printer
        // address, gives the preview's "Imprimir" a queue to send to.
        PrivateCups cups;
        QVERIFY2(cups.start(), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue(QStringLiteral("FOLHAS")), qPrintable(cups.error()));
        PrinterSetup::Settings settings;
        settings.workstation = true;
        settings.address = QStringLiteral("FOLHAS");
        QVERIFY(PrinterSetup::saveWorkstation(Session::values().ExeDir, settings));
        preview->BtImprimir->click();
        // Only the first line of the message, up to the first carriage return, is compared.
        QCOMPARE(boxes.texts().value(0).section(QLatin1Char('\r'), 0, 0), QString::fromUtf8("400 etiquetas em 30 folhas → FOLHAS"));
        QVERIFY2(cups.waitUntilIdle(), cups.log().constData());
        // The queue received a PDF with the same 30 sheets the preview showed.
        QCOMPARE(pdfPages(cups.output(QStringLiteral("FOLHAS"))), QStringLiteral("30"));
        QCOMPARE(LabelLog::read(Session::values().CompanyDir).count(QStringLiteral("DATA: ")), logged + 2);
        // Nothing else owns the preview once the test ends, so it is deleted here.
        delete preview;
    }

    // The run reads the model as stored when it starts: a change another
    // computer saved is printed as saved; a model deleted meanwhile, or a
    // models window closed, is refused before anything is printed.
    void aRunReadsTheModelAsStoredNow()
    {
        DemoSession d;
        QVERIFY(d.start());
        const QString name = QStringLiteral("ETIQUETA 3 COLUNAS");
        auto models = d.modelsOn(name);
        TForCfEtq window(models.get());
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.setPageWait(false);
        // Codes 1 to 12 here match --code-from 1 and --code-to 12 on the command line below.
        window.SpEd_1->setValue(1);
        window.SpEd_2->setValue(12);
        ScriptedMessages boxes;
        window.BtCfEtq1Click();
        const QByteArray before = d.printed();
        // This changes two stored fields of the model the window is using. The next run must print
        // them without the window being reopened.
        QVERIFY(d.otherComputer(QStringLiteral("UPDATE Tbetq SET qcl_etq = 2, mge_etq = 5 WHERE nom_etq = '%1'").arg(name)));
        window.BtCfEtq1Click();
        const QByteArray changed = d.printed();
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(changed != before);
        const CliRun cli = runCli({QStringLiteral("--exe-dir"), d.inst.exeDir(), QStringLiteral("labels"), QStringLiteral("--data-root"),
                                   d.inst.dataRoot(), QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                                   name, QStringLiteral("--code-from"), QStringLiteral("1"), QStringLiteral("--code-to"),
                                   QStringLiteral("12"), QStringLiteral("--no-page-wait")});
        QVERIFY2(cli.exitCode == 0, qPrintable(cli.err));
        // The command line reads the stored model too, so it prints the same bytes as the window's
        // second run.
        QCOMPARE(d.printed(), changed);

        // The model is deleted from the file while both windows still stand on it.
        QVERIFY(d.otherComputer(QStringLiteral("DELETE FROM Tbetq WHERE nom_etq = '%1'").arg(name)));
        // Removing the output file lets the final empty check show that none of the refused runs
        // printed anything.
        QFile::remove(d.inst.dataRoot() + QStringLiteral("impressora.prn"));
        window.BtCfEtq1Click();
        // Both buttons refuse with the same message when the stored model is gone.
        window.BtCfEtq2Click();
        QCOMPARE(boxes.texts(), QStringList(2, QString::fromUtf8("Etiqueta ETIQUETA 3 COLUNAS não foi encontrada!")));
        boxes.clear();
        // Destroying the models window leaves the selection window without a model. The label
        // changes only after events are processed, hence QTRY_COMPARE.
        models.reset();
        QTRY_COMPARE(window.Lb_Modelo->text(), QStringLiteral("Modelo: nenhum"));
        window.BtCfEtq1Click();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Nenhum modelo de etiqueta escolhido.\r\n"
                                                             "Abra o Cadastro de Etiquetas e escolha o modelo para imprimir.")});
        QVERIFY(d.printed().isEmpty());
    }

    // One selection window in the area: asked again, the open one comes
    // back in its normal size.
    void oneSelectionWindow()
    {
        DemoSession d;
        QVERIFY(d.start());
        QMdiArea area;
        area.show();
        const auto models = d.modelsOn(QStringLiteral("ETIQUETA 1 COLUNA"));
        // openIn places the selection window in a subwindow of the area.
        TForCfEtq *first = TForCfEtq::openIn(&area, models.get());
        QMdiSubWindow *frame = area.subWindowList().value(0);
        QVERIFY(frame && frame->widget() == first);
        frame->showMinimized();
        // A second subwindow is shown, so the minimized selection window is no longer the active
        // one.
        area.addSubWindow(new QWidget)->show();
        // Asking again returns the same window without adding a subwindow, restores it from
        // minimized and makes it active.
        QCOMPARE(TForCfEtq::openIn(&area, models.get()), first);
        QCOMPARE(area.subWindowList().size(), 2);
        QVERIFY(!frame->isMinimized());
        QCOMPARE(area.activeSubWindow(), frame);

        // Coming back to the window reads the operator again.
        ScriptedMessages boxes;
        QMdiSubWindow *other = area.subWindowList().value(1);
        // Name NINGUEM and code 999 are expected not to be found as an operator.
        Session::values().OperatorName = QStringLiteral("NINGUEM");
        Session::values().OperatorCode = 999;
        area.setActiveSubWindow(other);
        // Only the switch back to the selection window checks the operator, and it gives exactly
        // one message.
        area.setActiveSubWindow(frame);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Operador NINGUEM não encontrado!")});
    }

    // Tab acts as Enter; Enter moves on (a from-year box by its dates, the
    // first code box to the second), Up moves back.
    void keysMoveThroughTheBoxes()
    {
        DemoSession d;
        QVERIFY(d.start());
        ScriptedMessages boxes;
        const auto models = d.modelsOn(QStringLiteral("ETIQUETA 1 COLUNA"));
        TForCfEtq window(models.get());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto box = [&](const char *name) -> QWidget * { return window.findChild<QWidget *>(QString::fromLatin1(name)); };
        // A key as the system delivers it to the box with the focus.
        const auto press = [](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        };
        struct Case
        {
            const char *from;
            Qt::Key key;
            QList<std::pair<const char *, const char *>> texts; // typed first
            const char *to;
        };
        // Enter from an empty birthday from-year box skips to the register day box. With a
        // birthday month typed, it goes to the second month box instead. A typed register year
        // leads to the second year box.
        const Case cases[] = {
            {"Ed_Nome", Qt::Key_Tab, {}, "Ed_Cep"},
            {"Ed_Cidade", Qt::Key_Up, {}, "Ed_Cep"},
            {"Ed_Cidade", Qt::Key_Return, {}, "Ed_UF"},
            {"Ed_Ano1Aniv", Qt::Key_Return, {}, "Ed_Dia1Cad"},
            {"Ed_Ano1Aniv", Qt::Key_Tab, {}, "Ed_Dia1Cad"},
            {"Ed_Ano1Aniv", Qt::Key_Return, {{"Ed_Mes1Aniv", "3"}}, "Ed_Mes2Aniv"},
            {"Ed_Ano1Cad", Qt::Key_Return, {{"Ed_Ano1Cad", "2020"}}, "Ed_Ano2Cad"},
            {"Ed_Ano1Com", Qt::Key_Return, {}, "RbAlfabetica"},
            {"SpEd_1", Qt::Key_Return, {}, "SpEd_2"},
        };
        // Focus targets are compared by object name, so the radio button gets the name the case
        // table uses.
        window.RbAlfabetica->setObjectName(QStringLiteral("RbAlfabetica"));
        for (const Case &c : cases) {
            // Every Ed_ box is emptied before each case, so texts left by an earlier case cannot
            // change where the key moves.
            for (QLineEdit *e : window.findChildren<QLineEdit *>())
                if (e->objectName().startsWith(QLatin1String("Ed_")))
                    e->clear();
            for (const auto &[name, text] : c.texts)
                window.edit(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
            box(c.from)->setFocus();
            press(c.key);
            // An empty name stands for "no widget has focus" and fails the comparison.
            const QString at = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            QVERIFY2(at == QString::fromLatin1(c.to), qPrintable(QStringLiteral("%1 %2 → %3").arg(QString::fromLatin1(c.from)).arg(c.key).arg(at)));
        }
        // A group left blank loses what its to-boxes held.
        window.edit(QStringLiteral("Ed_Ano1Aniv"))->clear();
        window.edit(QStringLiteral("Ed_Ano2Aniv"))->setText(QStringLiteral("1999"));
        box("Ed_Ano1Aniv")->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(window.edit(QStringLiteral("Ed_Ano2Aniv"))->text(), QString());
        QCOMPARE(boxes.texts(), QStringList());

        // A click into the middle of the empty CEP box types from its start.
        QLineEdit *cep = window.edit(QStringLiteral("Ed_Cep"));
        cep->clear();
        // The click lands in the middle of the empty box, yet typing starts at its first position.
        // The box inserts the hyphen: "60115170" becomes "60115-170".
        QTest::mouseClick(cep, Qt::LeftButton, {}, cep->rect().center());
        QTest::keyClicks(cep, QStringLiteral("60115170"));
        QCOMPARE(cep->text(), QStringLiteral("60115-170"));
    }

    // Leaving a date box tells its own rule even while another box of the
    // group is still to be filled, and the cursor goes to the box named.
    void leavingADateBoxTellsItsRule()
    {
        DemoSession d;
        QVERIFY(d.start());
        ScriptedMessages boxes;
        const auto models = d.modelsOn(QStringLiteral("ETIQUETA 1 COLUNA"));
        TForCfEtq window(models.get());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        struct Case
        {
            // Each string is d/m/y split into the group's Dia, Mes and Ano boxes. Missing parts
            // become empty, so "40//" fills only the day and "/4/" only the month.
            const char *from, *to; // d/m/y as typed in the group's boxes
            const char *left;
            const char *message;    // "" none
            const char *focus;
        };
        // A to-day of 40 is refused at its own box. "20/3/" to "10/3/", left at the to-month, is
        // refused as a day error at the to-day box. A to-month before the from-month in the same
        // year is refused at the to-month box.
        const Case cases[] = {
            {"10/3/2020", "40//", "Ed_Dia2Aniv", "Dia inválido!", "Ed_Dia2Aniv"},
            {"20/3/", "10/3/", "Ed_Mes2Aniv", "Dia inválido!", "Ed_Dia2Aniv"},
            {"1/5/2000", "/4/2000", "Ed_Ano2Aniv", "Mes inválido!", "Ed_Mes2Aniv"},
            {"/5/2000", "/4/", "Ed_Mes2Aniv", "", ""},
            {"25/3/", "5/4/", "Ed_Mes2Aniv", "", ""},
        };
        for (const Case &c : cases) {
            const QStringList from = QString::fromLatin1(c.from).split(QLatin1Char('/'));
            const QStringList to = QString::fromLatin1(c.to).split(QLatin1Char('/'));
            const char *const parts[] = {"Dia", "Mes", "Ano"};
            for (int b = 0; b < 3; ++b) {
                const QString part = QStringLiteral("Ed_") + QLatin1String(parts[b]);
                window.edit(part + QStringLiteral("1Aniv"))->setText(from.value(b));
                window.edit(part + QStringLiteral("2Aniv"))->setText(to.value(b));
            }
            // Focus is parked away from the date boxes, so any later focus on the named box shows
            // that the rule moved it there.
            window.RbAlfabetica->setFocus();
            boxes.clear();
            // Emitting editingFinished directly stands for leaving the box, without moving focus
            // first.
            emit window.edit(QString::fromLatin1(c.left))->editingFinished();
            const QStringList expected = *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList();
            QVERIFY2(boxes.texts() == expected, c.left);
            // Cases with no message name no focus box and skip this check.
            if (*c.focus)
                QCOMPARE(QApplication::focusWidget(), window.edit(QString::fromLatin1(c.focus)));
        }
    }

    // Closing the window while its run goes stops the run; the window goes
    // only once the run has returned, and a bad date stops before printing.
    void closingWaitsForTheRun()
    {
        DemoSession d;
        QVERIFY(d.start());
        ScriptedMessages boxes;
        const auto models = d.modelsOn(QStringLiteral("ETIQUETA 1 COLUNA"));
        // The window is on the heap and keeps its default close behaviour. The QPointer turns null
        // once the window is deleted.
        QPointer<TForCfEtq> window = new TForCfEtq(models.get());
        window->setPageWait(false);
        // 31/2/1960 is refused as "Dia inválido!" before anything prints.
        window->edit(QStringLiteral("Ed_Dia1Aniv"))->setText(QStringLiteral("31"));
        window->edit(QStringLiteral("Ed_Mes1Aniv"))->setText(QStringLiteral("2"));
        window->edit(QStringLiteral("Ed_Ano1Aniv"))->setText(QStringLiteral("1960"));
        window->edit(QStringLiteral("Ed_Dia2Aniv"))->setText(QStringLiteral("1"));
        window->edit(QStringLiteral("Ed_Mes2Aniv"))->setText(QStringLiteral("3"));
        window->edit(QStringLiteral("Ed_Ano2Aniv"))->setText(QStringLiteral("1990"));
        window->BtCfEtq1Click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Dia inválido!")});
        QVERIFY(d.printed().isEmpty());
        // Clears the six birthday boxes. b % 3 picks Dia, Mes or Ano and b / 3 + 1 picks group 1
        // or 2, so b = 4 names Ed_Mes2Aniv.
        for (int b = 0; b < 6; ++b)
            window->edit(QStringLiteral("Ed_%1%2Aniv").arg(QLatin1String(b % 3 == 0 ? "Dia" : b % 3 == 1 ? "Mes" : "Ano")).arg(b / 3 + 1))->clear();

        bool sawRunning = false;
        // The zero-delay timer can only fire while BtCfEtq1Click is still running if the run
        // processes events. It then checks that the run is marked running with its button
        // disabled, and closes the window mid-run.
        QTimer::singleShot(0, [&] {
            sawRunning = window && window->running() && !window->BtCfEtq1->isEnabled();
            window->close();
            // The close must not delete the window while the run it started is still on the stack.
            QVERIFY(window);
        });
        window->BtCfEtq1Click();
        QVERIFY(sawRunning);
        // The window disappears only after the run has returned and pending deletions are
        // processed.
        QTRY_VERIFY(!window);
        const QByteArray printed = d.printed();
        QVERIFY(!printed.isEmpty());
        // Something was printed, but with fewer CRLF line breaks than this bound, so the close cut
        // the run short.
        QVERIFY(printed.count("\r\n") < 200 * 5);
    }
};

REMETIX_TEST(SelectionWindowTest)
#include "SelectionWindowTest.moc"
