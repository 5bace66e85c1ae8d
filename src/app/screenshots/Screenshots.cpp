// remetix-screenshots OUTDIR: renders the program's windows offscreen into
// OUTDIR/<window class>.png (several states as <class>-<state>.png), on a
// throw-away demo installation, so a reviewer can look at them.
#include "access/UniDireito.h"
#include "access/UniNiv.h"
#include "access/UniOpr.h"
#include "access/UniPer.h"
#include "app/AppLifetime.h"
#include "app/FirstStart.h"
#include "app/ProgramEntry.h"
#include "app/ProgramServices.h"
#include "app/UniApr.h"
#include "app/UniDesligar.h"
#include "app/UniLiberar.h"
#include "app/UniPri.h"
#include "app/UniTrava.h"
#include "backup_ui/UniAvisoBackup.h"
#include "backup_ui/UniBac.h"
#include "app/UniVerResult.h"
#include "clients/ClientStore.h"
#include "clients_ui/UniCli.h"
#include "clients_ui/UniImpCli.h"
#include "clients_ui/UniLocalizaCliente.h"
#include "export_ui/UniExp.h"
#include "core/IntegrityChecker.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"
#include "labels/LabelRun.h"
#include "labels_ui/UniImp.h"
#include "labels/LabelLog.h"
#include "labels_ui/UniCfEtq.h"
#include "labels_ui/UniImpEtq.h"
#include "labels_ui/UniVisEtq.h"
#include "labels/SheetPresets.h"
#include "sheets/SheetJob.h"
#include "labels_ui/Unietq.h"
#include "postal_ui/UCep.h"
#include "utilities_ui/UniCalc.h"
#include "utilities_ui/UniPerso.h"
#include "printing/TPrintFast.h"
#include "utilities_ui/UniFrase.h"
#include "utilities_ui/Unisob.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QTimer>

#include <cstdio>

namespace {

// The output directory, set once from the single argument before any save.
QString g_out;

// Five rounds of event processing let pending layout and paint events run before a grab. It is a
// fixed count, not a wait for any condition.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Renders w into <g_out>/<name>.png. A failed write is only reported on stderr, and the run goes
// on.
void save(QWidget *w, const QString &name)
{
    settle();
    const QString file = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(file))
        std::fprintf(stderr, "not written: %s\n", qPrintable(file));
}

// Used for windows outside the main window's area: each is shown for the grab and hidden again
// afterwards.
template <class W>
void shot(W &window, const QString &name)
{
    window.show();
    save(&window, name);
    window.hide();
}

// A few clients when the demo has none, and a title for the first user field
// so "Complemento" shows.
void prepareClients()
{
    // Without a company table instance nothing is prepared.
    TTabEmpresa *company = TTabEmpresa::instance();
    if (!company)
        return;
    ClientStore store(company->centralDir());
    // A nextCode() of 1 is taken to mean an empty store, so the four sample clients are added only
    // once per installation.
    if (store.nextCode() == 1) {
        const char *const rows[][7] = {
            {"MARIA APARECIDA DOS SANTOS", "RUA XV DE NOVEMBRO", "1200", "AP 31", "CURITIBA", "PR", "80020-310"},
            {"JOAO CARLOS PEREIRA", "AV. BEIRA MAR", "455", "", "FLORIANOPOLIS", "SC", "88015-700"},
            {"COMERCIAL LITORAL LTDA", "RUA DAS PALMEIRAS", "88", "SALA 2", "JOINVILLE", "SC", "89201-000"},
            {"ANA PAULA FERREIRA", "RUA SINIMBU", "1901", "", "CAXIAS DO SUL", "RS", "95020-002"}};
        for (const auto &row : rows) {
            ClientRecord r;
            // The field names are in the same order as the seven columns of each row.
            const char *fields[] = {"nom_cli", "end_cli", "num_cli", "com_cli", "cid_cli", "uf_cli", "cep_cli"};
            for (int i = 0; i < 7; ++i)
                r.set(QString::fromLatin1(fields[i]), QString::fromUtf8(row[i]));
            r.set(QStringLiteral("tel_cli"), QStringLiteral("(41) 3322-1100"));
            r.set(QStringLiteral("pai_cli"), QStringLiteral("BRASIL"));
            // Each record is normalised after all its fields are set, phone and country included,
            // and then inserted.
            r.normalise();
            store.insert(r, 0, {});
        }
    }
    // TbTit is kept at one record: one is appended when the table is empty, otherwise its current
    // record is edited.
    Table titles;
    titles.setDirectory(company->companyDir());
    titles.setTableName(QStringLiteral("TbTit"));
    titles.open();
    if (titles.isEmpty())
        titles.append();
    else
        titles.edit();
    titles.setValue(QStringLiteral("C01_Tit"), QStringLiteral("TAMANHO"));
    titles.setValue(QStringLiteral("C09_Tit"), QStringLiteral("DESCONTO"));
    titles.post();
}

// Writes each key of fields as a field name into the session operator's record. Nothing happens
// when the global tables or the operator cannot be found. Callers re-apply the look afterwards to
// see the change.
void setOperator(const QVariantMap &fields)
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global || !WorkingCompany::LocateSessionOperator())
        return;
    Table &op = global->TbOpr;
    op.edit();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        op.setValue(it.key(), it.value());
    op.post();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Remetix"));
    QApplication::setApplicationVersion(QStringLiteral(REMETIX_VERSION));
    // Exactly one argument, the output directory, is accepted; anything else exits with code 2.
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: remetix-screenshots OUTDIR\n");
        return 2;
    }
    g_out = app.arguments().at(1);
    // mkpath creates the directory together with any missing parents.
    QDir().mkpath(g_out);

    // The program's windows, but nobody answers boxes here: each takes its
    // default answer.
    ProgramServices services;
    // Messages go to stderr through this service for as long as messageSeam lives, which is the
    // whole of main.
    StderrMessageService messages;
    ScopedSeam<MessageService> messageSeam(messages);

    // The installation lives under tmp and is removed when main returns.
    QTemporaryDir tmp;
    const QString exeDir = tmp.filePath(QStringLiteral("bin"));
    const QString dataRoot = tmp.filePath(QStringLiteral("dados"));
    QDir().mkpath(exeDir);
    // The demo is built by the command-line program that sits next to this executable. Any
    // non-zero exit status stops the run with code 1.
    const int built = QProcess::execute(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("remetix-cli")),
                                        {QStringLiteral("--exe-dir"), exeDir, QStringLiteral("init"), QStringLiteral("--demo"),
                                         QStringLiteral("--data-root"), dataRoot});
    if (built != 0) {
        std::fprintf(stderr, "demo installation not built\n");
        return 1;
    }
    QFile config(QDir(exeDir).filePath(QStringLiteral("remetix.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    // The ini points the database root at dataRoot with a trailing slash, using CRLF line ends.
    config.write(QByteArrayLiteral("[BD]\r\nLOCAL=") + dataRoot.toUtf8() + QByteArrayLiteral("/\r\n"));
    config.close();

    {
        // The first start, as a program without a data root shows it.
        const Installation fresh(QDir(exeDir).filePath(QStringLiteral("remetix")));
        // The first-start window lives only in this block, ahead of the real start below; the
        // folder text is only displayed.
        FirstStartWindow first(fresh, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("remetix-cli")));
        first.Rd_Escolha->button(FirstStartWindow::NewWithDemo)->setChecked(true);
        first.Ed_Pasta->setText(QStringLiteral("/srv/remetix/dados"));
        shot(first, QStringLiteral("FirstStartWindow"));
    }
    // Starts on the demo installation with no arguments. If the start fails there is nothing to
    // capture, so the run exits with 1.
    ProgramEntry entry(QDir(exeDir).filePath(QStringLiteral("remetix")), {});
    if (!entry.start())
        return 1;
    TForApr *apr = entry.openingWindow();
    save(apr, QStringLiteral("TForApr"));
    // The progress state is captured with the password bar hidden. An empty progress text and the
    // bar shown again then restore the login look.
    apr->Barra_Senha->hide();
    apr->showProgress(QStringLiteral("Abrindo Cadastro de operadores"));
    save(apr, QStringLiteral("TForApr-Progresso"));
    apr->showProgress(QString());
    apr->Barra_Senha->show();

    // The phrase of the day opens modally at the first activation.
    QTimer phrase;
    // The login click below does not return while the phrase window is open modally. This timer,
    // firing every 20 ms, runs inside that modal loop: it captures both states, rejects the window
    // and stops itself.
    QObject::connect(&phrase, &QTimer::timeout, [&] {
        if (auto *w = qobject_cast<TForFrase *>(QApplication::activeModalWidget())) {
            save(w, QStringLiteral("TForFrase"));
            w->Bot_Prox->click();
            save(w, QStringLiteral("TForFrase-Proxima"));
            w->reject();
            phrase.stop();
        }
    });
    phrase.start(20);
    apr->Ed_Senha->setText(QStringLiteral("ZELNOK"));
    apr->BtSen1->click();
    TForPri *main = entry.mainWindow();
    // Waits up to 50 rounds of events plus 20 ms sleeps for the timer to stop; after that the run
    // goes on either way.
    for (int i = 0; i < 50 && phrase.isActive(); ++i) {
        settle();
        QThread::msleep(20);
    }
    save(main, QStringLiteral("TForPri"));

    main->action(QStringLiteral("Cld_Arq"))->trigger();
    save(main, QStringLiteral("TForPri-Calendario"));
    // The calendar opens as a sub-window, which is saved on its own as TForPer after the whole
    // main window.
    save(main->area()->activeSubWindow(), QStringLiteral("TForPer"));
    main->area()->closeAllSubWindows();
    main->action(QStringLiteral("Trv_con"))->trigger();
    save(main->area()->activeSubWindow(), QStringLiteral("TForTrava"));
    main->area()->closeAllSubWindows();
    // From here on a small office screen: the main window at 1024×700,
    // where the company register and the levels window must open whole.
    main->showNormal();
    // showNormal comes first so that a maximised window accepts the 1024×700 geometry.
    main->setGeometry(0, 0, 1024, 700);
    settle();
    // The company register as it opens inside the main window.
    main->action(QStringLiteral("EmpArq"))->trigger();
    settle();
    save(main, QStringLiteral("TForPri-Empresas"));
    main->area()->closeAllSubWindows();
    // The client register on its pages, and its listing.
    prepareClients();
    main->action(QStringLiteral("CadMen"))->trigger();
    settle();
    save(main, QStringLiteral("TForPri-Clientes"));
    // Runs only when the active sub-window holds the client register; otherwise all of its shots
    // are skipped.
    if (auto *clients = main->area()->activeSubWindow()
            ? qobject_cast<TForCli *>(main->area()->activeSubWindow()->widget())
            : nullptr) {
        main->area()->activeSubWindow()->resize(1120, 620);
        save(main->area()->activeSubWindow(), QStringLiteral("TForCli-Tabela"));
        // Each page is made current before its grab. The table page is set back before the listing
        // opens.
        clients->pages()->setCurrentWidget(clients->fichaPage());
        save(main->area()->activeSubWindow(), QStringLiteral("TForCli-Ficha"));
        clients->pages()->setCurrentWidget(clients->complementoPage());
        save(main->area()->activeSubWindow(), QStringLiteral("TForCli-Complemento"));
        clients->pages()->setCurrentWidget(clients->tablePage());
        clients->BtCli4Click();
        settle();
        save(main, QStringLiteral("TFPreview-Clientes"));
        // The address search, over the filtered grid.
        TForLocalizaCliente search(QStringLiteral("Endereço Completo"), QStringLiteral("edr_cli"),
                                   TTabEmpresa::instance()->TbCli, clients);
        // Searches the client table by full address with "RUA". The filter is cleared again before
        // the register closes.
        search.Edit->setText(QStringLiteral("RUA"));
        search.Bt_FiltrarClick();
        shot(search, QStringLiteral("TForLocalizaCliente"));
        search.Bt_LimparClick();
    }
    main->area()->closeAllSubWindows();
    // The client import with an office's spreadsheet loaded and its columns
    // matched (the file lives only while it is shown).
    {
        // The spreadsheet and its folder are removed at the end of this block, after the import
        // window has closed.
        QTemporaryDir sheet;
        const QString file = sheet.filePath(QStringLiteral("clientes-escritorio.csv"));
        QFile csv(file);
        if (csv.open(QIODevice::WriteOnly))
            csv.write("Nome;Endere\xc3\xa7o;N\xc3\xbamero;Bairro;Cidade;UF;CEP;Telefone;Anivers\xc3\xa1rio\n"
                      "MARIA DA SILVA;RUA DOS ANDRADAS;1200;CENTRO;PORTO ALEGRE;RS;90020-008;(51) 3222-1000;\n"
                      "JO\xc3\x83O PEREIRA;AV. IPIRANGA;45;AZENHA;PORTO ALEGRE;RS;90160-091;;12/03/1980\n"
                      "COMERCIAL SANTOS LTDA;RUA VOLUNT\xc3\x81RIOS DA P\xc3\x81TRIA;800;FLORESTA;PORTO ALEGRE;RS;90230-010;(51) 3333-4444;\n");
        csv.close();
        main->action(QStringLiteral("ImpCli"))->trigger();
        settle();
        // The frame is resized and saved even when its widget is not the import window; in that
        // case no file is loaded.
        if (QMdiSubWindow *frame = main->area()->activeSubWindow()) {
            if (auto *import = qobject_cast<TForImpCli *>(frame->widget()))
                import->loadFile(file);
            frame->resize(980, 680);
            save(frame, QStringLiteral("TForImpCli"));
        }
        main->area()->closeAllSubWindows();
    }
    // The postal code lookup over the demo's postal table.
    if (QToolButton *cep = main->button(QStringLiteral("bForCep")); cep && cep->isEnabled()) {
        cep->click();
        settle();
        if (QMdiSubWindow *frame = main->area()->activeSubWindow()) {
            if (auto *lookup = qobject_cast<TForCep *>(frame->widget())) {
                lookup->Ed_Uf->setText(QStringLiteral("RS"));
                lookup->Ed_Cidade->setText(QStringLiteral("PORTO ALEGRE"));
                lookup->Ed_End->setText(QStringLiteral("DOS"));
            }
            save(frame, QStringLiteral("TForCep"));
        }
        main->area()->closeAllSubWindows();
    }
    // The field titles and the CSV export, from their menu entries.
    for (const char *entry : {"TitArq", "ExpOut"}) {
        // Each entry's sub-window is saved under its own name. Only a window that is a TForExp
        // gets rows 2 and 10 of Lb_Disp moved across first.
        main->action(QString::fromLatin1(entry))->trigger();
        if (QMdiSubWindow *frame = main->area()->activeSubWindow()) {
            if (auto *exp = qobject_cast<TForExp *>(frame->widget())) {
                exp->Lb_Disp->setCurrentRow(2);
                exp->BtVaiClick();
                exp->Lb_Disp->setCurrentRow(10);
                exp->BtVaiClick();
            }
            save(frame, QString::fromLatin1(qstrcmp(entry, "TitArq") == 0 ? "TForTit" : "TForExp"));
        }
        main->area()->closeAllSubWindows();
    }
    // The operators and levels registers with their listings.
    main->action(QStringLiteral("OprArq"))->trigger();
    settle();
    save(main->area()->activeSubWindow(), QStringLiteral("TForOpr"));
    // The listing is opened from the register and saved from whichever sub-window is then active.
    if (auto *opr = qobject_cast<TForOpr *>(main->area()->activeSubWindow()->widget())) {
        opr->BtOpr4Click();
        settle();
        save(main->area()->activeSubWindow(), QStringLiteral("fListagem_Opr"));
    }
    main->area()->closeAllSubWindows();
    main->action(QStringLiteral("NivArq"))->trigger();
    settle();
    // The level window's buttons are clicked in this order, with level 1 typed in between. The
    // window is saved before and after the last three clicks.
    if (auto *niv = qobject_cast<TForNiv *>(main->area()->activeSubWindow()->widget())) {
        niv->BtNiv1Click();
        niv->Ed_Niv->setText(QStringLiteral("1"));
        settle();
        save(main, QStringLiteral("TForPri-Niveis"));
        save(main->area()->activeSubWindow(), QStringLiteral("TForNiv"));
        niv->BtNiv5Click();
        niv->BtNiv7Click();
        niv->BtNiv4Click();
        settle();
        save(main->area()->activeSubWindow(), QStringLiteral("fListagem_Niv"));
    }
    main->area()->closeAllSubWindows();
    // The label models (the demo's), on both pages.
    main->action(QStringLiteral("EtqMen"))->trigger();
    if (QMdiSubWindow *frame = main->area()->activeSubWindow()) {
        save(frame, QStringLiteral("TForEtq"));
        if (auto *models = qobject_cast<TForEtq *>(frame->widget())) {
            models->pages()->setCurrentWidget(models->fichaPage());
            save(frame, QStringLiteral("TForEtq-Ficha"));
            // A sheet model being made from a label sheet preset.
            models->BtEtq1Click();
            // A new model is started and its boxes are set by object name before the grab.
            // BtEtq7Click follows, before the window is closed.
            models->setBox(QStringLiteral("Ed_Nome"), QStringLiteral("A4 3 COLUNAS"));
            models->setBox(QStringLiteral("Cb_Tipo"), QStringLiteral("Folha"));
            models->setBox(QStringLiteral("Cb_Folha"), QStringLiteral("A4256"));
            models->setBox(QStringLiteral("Cb_Barras"), QStringLiteral("S"));
            save(frame, QStringLiteral("TForEtq-Folha"));
            models->BtEtq7Click();
        }
    }
    main->area()->closeAllSubWindows();
    // The label selection, opened by the models window's "Im&primir", and its print log.
    main->action(QStringLiteral("EtqMen"))->trigger();
    if (QMdiSubWindow *frame = main->area()->activeSubWindow())
        if (auto *models = qobject_cast<TForEtq *>(frame->widget()))
            models->BtEtq4Click();
    // The selection window should be the active sub-window after the models window's print button;
    // nothing in this block runs when it is not.
    if (auto *selection = main->area()->activeSubWindow() ? qobject_cast<TForCfEtq *>(main->area()->activeSubWindow()->widget()) : nullptr) {
        selection->edit(QStringLiteral("Ed_Cidade"))->setText(QStringLiteral("SAO PAULO"));
        save(main->area()->activeSubWindow(), QStringLiteral("TForCfEtq"));
        // Two log entries are written from the shown selection. The first is written as it stands.
        // The second uses the name ANA and a birth-date range from day 25 of month 3 to day 5 of
        // month 4. Then BtCfEtq4Click(1) opens the log page.
        LabelSelection sample = selection->selection();
        LabelLog::append(Session::values().CompanyDir, sample.logLines(QDateTime::currentDateTime()));
        sample.name = QStringLiteral("ANA");
        sample.dates[LabelSelection::Birth].day1 = QStringLiteral("25");
        sample.dates[LabelSelection::Birth].month1 = QStringLiteral("3");
        sample.dates[LabelSelection::Birth].day2 = QStringLiteral("5");
        sample.dates[LabelSelection::Birth].month2 = QStringLiteral("4");
        LabelLog::append(Session::values().CompanyDir, sample.logLines(QDateTime::currentDateTime()));
        selection->BtCfEtq4Click(1);
        settle();
        save(main->area()->activeSubWindow(), QStringLiteral("TForCfEtq-Log"));
    }
    main->area()->closeAllSubWindows();
    {
        // The backup window is built outside the main window from the session's directories and
        // the demo ini. Its restore page is filled by hand with a title and two items, and its
        // content list is enabled for the grab.
        BackupJob::Setup setup;
        setup.programDir = Session::values().ProgramDir;
        setup.exeDir = Session::values().ExeDir;
        TForBac backup(setup, QDir(exeDir).filePath(QStringLiteral("remetix.ini")));
        backup.show();
        backup.Lb_Conteudo->item(0)->setSelected(true);
        save(&backup, QStringLiteral("TForBac-Geracao"));
        backup.Paginas->setCurrentIndex(1);
        backup.Ed_Titulo1->setText(QStringLiteral("Backup em 09/12/2025 18:30:00"));
        backup.Lb_Conteudo->setEnabled(true);
        backup.Lb_Conteudo->addItems({QStringLiteral("000 - ARQUIVOS PADRÕES"), QStringLiteral("001 - EMPRESA DEMONSTRACAO")});
        save(&backup, QStringLiteral("TForBac-Restauracao"));
        backup.hide();
        TForAvisoBackup reminder(QDateTime(QDate(2025, 12, 1), QTime(18, 0)), {});
        shot(reminder, QStringLiteral("TForAvisoBackup"));
    }
    main->action(QStringLiteral("ImpArq"))->trigger();
    if (QMdiSubWindow *frame = main->area()->activeSubWindow())
        save(frame, QStringLiteral("TForImp"));
    main->area()->closeAllSubWindows();
    {
        // The progress window is attached to a text step over an idle printer and an empty model.
        // The bar value is set directly, Pausar is clicked for the second shot, and finished() is
        // called at the end.
        TPrintFast idle;
        LabelTextStep run(idle, LabelModel(), LabelRun::Options());
        TForImpEtq progress;
        progress.attach(&run);
        progress.ProgressBar1->setValue(42);
        shot(progress, QStringLiteral("TForImpEtq"));
        progress.BtPausar->click();
        shot(progress, QStringLiteral("TForImpEtq-Pausado"));
        progress.finished();
    }
    // The preview of a sheet run: a few clients on an A4 sheet of 3 x 11, with the postal barcode.
    {
        // The shipped A4256 preset, with the postal barcode turned on, feeds a preview run over
        // four made-up clients.
        SheetFormat sheet = SheetPresets::shipped().find(QStringLiteral("A4256"))->sheet;
        sheet.barcode = true;
        SheetRun::Options options;
        options.start = 4;
        SheetJob run(sheet, options);
        run.toPreview();
        QList<LabelClient> clients;
        for (const char *name : {"ANA BRANDÃO", "JOSÉ DA SILVA", "MARIA DA CONCEIÇÃO", "PEDRO ÁLVARES"})
            clients << LabelClient{QString::fromUtf8(name), QStringLiteral("RUA DAS FLORES"), QStringLiteral("120"), QString(),
                                   QStringLiteral("CENTRO"), QString::fromUtf8("SÃO PAULO"), QStringLiteral("SP"),
                                   QStringLiteral("01310-100"), QString()};
        LabelClientList source(clients);
        // The preview is captured only when the run reports Printed. Delete-on-close is turned off
        // because the window lives on the stack.
        if (run.print(source) == SheetJob::Outcome::Printed) {
            TForVisEtq preview(run);
            preview.setAttribute(Qt::WA_DeleteOnClose, false);
            shot(preview, QStringLiteral("TForVisEtq"));
        }
    }
    // Qt's own print dialog, in Portuguese.
    {
        // A default printer object; shot shows the dialog without running it modally.
        QPrinter printer;
        QPrintDialog dialog(&printer, main);
        shot(dialog, QStringLiteral("QPrintDialog"));
    }

    // Each setOperator writes the record that applyBackground and applyToolBar read back, so it
    // has to come first. The first look is a gradient; the next is a solid colour with the bar on
    // the left, where code "L" gives a fixed 80-wide bar.
    setOperator({{QStringLiteral("tpf_opr"), QStringLiteral("Degradê")}, {QStringLiteral("cid_opr"), QStringLiteral("clNavy")},
                 {QStringLiteral("cfd_opr"), QStringLiteral("clWhite")}, {QStringLiteral("esd_opr"), QStringLiteral("Elipse")}});
    main->applyBackground();
    save(main, QStringLiteral("TForPri-Degrade"));
    setOperator({{QStringLiteral("tpf_opr"), QStringLiteral("Cor sólida")}, {QStringLiteral("csl_opr"), QStringLiteral("clTeal")},
                 {QStringLiteral("esl_opr"), QStringLiteral("Cruz Diagonal")}, {QStringLiteral("bot_opr"), QStringLiteral("L")}});
    main->applyBackground();
    main->applyToolBar();
    save(main, QStringLiteral("TForPri-BarraEsquerda"));

    // The appearance window with a shipped theme chosen, page by page, and
    // the main window dressed by it.
    setOperator({{QStringLiteral("bot_opr"), QString()}});
    // The empty bar code written just before puts the bar back on top before the appearance window
    // opens.
    main->applyToolBar();
    main->action(QStringLiteral("PerArq"))->trigger();
    settle();
    if (QMdiSubWindow *frame = main->area()->activeSubWindow(); frame && qobject_cast<TForPerso *>(frame->widget())) {
        auto *perso = qobject_cast<TForPerso *>(frame->widget());
        frame->resize(720, 520);
        // Clicking Cb_Tema comes first, then the theme list is searched.
        perso->Cb_Tema->click();
        // MatchFixedString compares the whole text, ignoring case. Without a match, the shots show
        // no theme chosen.
        const QList<QListWidgetItem *> oceano = perso->Fl_Temas->findItems(QStringLiteral("Oceano.tat"), Qt::MatchFixedString);
        if (!oceano.isEmpty()) {
            perso->Fl_Temas->setCurrentItem(oceano.first());
            // setCurrentItem does not emit itemClicked, so the signal is emitted by hand for the
            // window to take up the chosen theme.
            emit perso->Fl_Temas->itemClicked(oceano.first());
        }
        settle();
        save(frame, QStringLiteral("TForPerso-Temas"));
        // Pages 1 and 2 and kinds 2 and 3 are set through the window's own calls, each before its
        // grab.
        perso->Paginas->setCurrentIndex(1);
        settle();
        save(frame, QStringLiteral("TForPerso-Papel"));
        perso->setKind(2);
        settle();
        save(frame, QStringLiteral("TForPerso-Degrade"));
        perso->setKind(3);
        perso->Paginas->setCurrentIndex(2);
        perso->setLogoFile(QDir(exeDir).filePath(QStringLiteral("bitmaps/oceano-forpri.png")));
        settle();
        save(frame, QStringLiteral("TForPerso-Logotipo"));
        // After Button2's click, the main window is saved in the look that follows.
        perso->Button2->click();
        settle();
        save(main, QStringLiteral("TForPri-Tema"));
    }

    // A calculator with two finished calculations in its log and the memory set.
    {
        // The clicks enter 2 + 3 + 4 =, then M+, then 1 ÷ 3 =, then 200 + 10 %. This leaves two
        // finished calculations in the log and the memory set.
        TForCalc *calc = TForCalc::open(main);
        for (const char *name : {"btn2", "BtnMais", "btn3", "BtnMais", "btn4", "BtnIgual", "BtnMmais", "btn1", "BtnDiv", "btn3",
                                 "BtnIgual", "btn2", "btn0", "btn0", "BtnMais", "btn1", "btn0", "BtnPerc"})
            calc->button(QString::fromLatin1(name))->click();
        settle();
        save(calc, QStringLiteral("TForCalc"));
        calc->close();
    }

    // These windows need only the main window as parent and are captured as top-level windows.
    TForDesligar exitWindow(main);
    shot(exitWindow, QStringLiteral("TForDesligar"));
    TForSob about(main);
    shot(about, QStringLiteral("TForSob"));
    TForDireito override(4, QStringLiteral("CAD_CLI"), main);
    shot(override, QStringLiteral("TForDireito"));
    // The report is written before the result window exists, because that window reads it at its
    // first show. Its two CRLF lines become two lines in the view.
    QFile report(IntegrityChecker::reportPath());
    if (report.open(QIODevice::WriteOnly)) {
        report.write("11/12/26 09:30:00 TbCli.db: índice secundário reconstruído\r\n11/12/26 09:30:01 TbEmp.db: sem erros\r\n");
        report.close();
    }
    // Both windows are heap objects parented to main and deleted explicitly. Hiding is not
    // closing, so the result's delete-on-close never fires here.
    auto *result = new TForVerResult(main);
    shot(*result, QStringLiteral("TForVerResult"));
    auto *liberar = new TForLiberar(main);
    shot(*liberar, QStringLiteral("TForLiberar"));
    delete liberar;
    delete result;

    // The text preview of a label run's first page.
    TPrintFast pf;
    // A text printer in preview mode, whose output address is a file under tmp.
    pf.setPrinterName(pfEpson9pinos);
    pf.setPreview(true);
    pf.setExeDir(exeDir);
    pf.setProgramDir(dataRoot);
    pf.setPrinterAdr(tmp.filePath(QStringLiteral("impressora.prn")));
    if (pf.BeginDoc()) {
        for (int i = 1; i <= 8; ++i) {
            // Each row pads the left text to 40 characters, left-aligned because the field width
            // is negative, and appends the right text, giving two labels side by side.
            const auto row = [&](const QString &left, const QString &right) { pf.PrintText({}, QStringLiteral("%1%2").arg(left, -40).arg(right), 0, true); };
            // Block i names clients 2i−1 and 2i: i = 1 gives 1 and 2, and i = 8 gives 15 and 16.
            // Street numbers are 10·i and 100·i.
            row(QStringLiteral("CLIENTE %1 DA SILVA").arg(2 * i - 1), QStringLiteral("CLIENTE %1 DE SOUZA").arg(2 * i));
            row(QStringLiteral("RUA DAS FLORES, %1").arg(10 * i), QStringLiteral("AV. BRASIL, %1").arg(100 * i));
            row(QStringLiteral("80000-000 CURITIBA - PR"), QStringLiteral("01000-000 SAO PAULO - SP"));
            // An empty line separates one block from the next.
            pf.PrintText({}, QString(), 0, true);
        }
        pf.EndDoc();
        // The preview is captured only when the printer produced a widget.
        if (auto *preview = qobject_cast<QWidget *>(pf.previewWindow()))
            shot(*preview, QStringLiteral("TPFPreview"));
    }
    // On success the output directory is printed on stdout.
    std::printf("%s\n", qPrintable(g_out));
    return 0;
}
