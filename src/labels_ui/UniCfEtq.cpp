// The label printing window: the selection it reads, its keys and date-box rules, the runs and log it drives.
#include "labels_ui/UniCfEtq.h"

#include "labels/LabelJob.h"
#include "labels/LabelLog.h"
#include "labels/LabelModelRules.h"
#include "labels/LabelRun.h"
#include "labels/PrinterSetup.h"
#include "ui/FocusChain.h"
#include "labels_ui/LabelLogReport.h"
#include "labels_ui/UniImpEtq.h"
#include "labels_ui/Unietq.h"
#include "sheets/SheetJob.h"

#include "core/Busy.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/ProgressText.h"
#include "core/RegisterServices.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "printing/TPrintFast.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "ui/MdiChild.h"
#include "ui/PrintDialogs.h"
#include "ui/RegisterGrid.h"
#include "ui/UPreview.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// The company's name from TbEmp in the program's Tabelas folder, as Kernix::PrimeiraLetraMaiuscula
// returns it. It is empty when the table cannot be read or the session's company code is not in
// it, and the report header then shows no name.
QString companyName()
{
    const SessionValues &s = Session::values();
    Table companies;
    try {
        companies.setDirectory(s.ProgramDir + QStringLiteral("Tabelas/"));
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        if (companies.locate(QStringLiteral("cod_emp"), {s.CompanyCode}))
            return Kernix::PrimeiraLetraMaiuscula(companies.asString(QStringLiteral("nom_emp")).trimmed());
    } catch (const DbError &) {
    }
    return QString();
}

} // namespace

// Prints with what models stands on from now on (the window "Im&primir"
// was pressed in), and says so as its cursor moves.
void TForCfEtq::followModels(TForEtq *models)
{
    // Drops the links to the previous models window and its table, so that window no longer
    // changes the caption.
    if (models_) {
        disconnect(models_->grid()->table(), nullptr, this, nullptr);
        disconnect(models_, nullptr, this, nullptr);
    }
    models_ = models;
    if (models) {
        connect(models->grid()->table(), &Table::currentChanged, this, &TForCfEtq::showModel);
        // Queued, so showModel runs on a later pass of the event loop, after the destroyed signal
        // has returned.
        connect(models, &QObject::destroyed, this, &TForCfEtq::showModel, Qt::QueuedConnection);
    }
    // Brings the caption up to date now, not only on the next cursor move.
    showModel();
}

void TForCfEtq::showModel()
{
    // Without a models window, a default-built LabelModel gives the "nenhum" caption.
    const LabelModel model = models_ ? models_->currentModel() : LabelModel();
    Lb_Modelo->setText(model.name.isEmpty() ? QStringLiteral("Modelo: nenhum") : QStringLiteral("Modelo: ") + model.name);
    showDestination(model.isSheet());
}

std::optional<LabelModel> TForCfEtq::modelNow()
{
    // The caption is refreshed first, so it names the model about to be read.
    showModel();
    const QString name = models_ ? models_->currentModel().name : QString();
    if (name.isEmpty()) {
        Messages::warning(QStringLiteral("Nenhum modelo de etiqueta escolhido.\r\n"
                                         "Abra o Cadastro de Etiquetas e escolha o modelo para imprimir."));
        return std::nullopt;
    }
    std::optional<LabelModel> model;
    try {
        // The model is read again by name from the tables folder, not taken from the models
        // window's row.
        model = LabelModelRules::stored(TTabPadroes::instance()->tabelasDir(), name);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível ler o modelo de etiqueta: "), e.message());
        return std::nullopt;
    }
    // A name with no stored model: the user is warned and the empty optional is returned.
    if (!model)
        Messages::warning(QStringLiteral("Etiqueta ") + name + QStringLiteral(" não foi encontrada!"));
    return model;
}

// The two user filters as the company's field titles choose them now.
void TForCfEtq::showFilters()
{
    try {
        // On failure filters_ keeps its earlier value, and the captions below show that value.
        filters_ = LabelSelection::userFilters(Session::values().CompanyDir);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível ler os títulos de campos."), e.message());
    }
    QLabel *const captions[] = {Lb_Filtro1, Lb_Filtro2};
    for (int i = 0; i < 2; ++i) {
        // Field 0 means the filter is unused, so its caption and box are hidden.
        const bool shown = filters_.field[i] != 0;
        captions[i]->setText(filters_.caption[i]);
        captions[i]->setVisible(shown);
        edit(QStringLiteral("Ed_Filtro%1").arg(i + 1))->setVisible(shown);
    }
}

// Each time the window becomes the area's active one (not when a message
// box comes and goes): the operator read again, the filters set anew.
void TForCfEtq::activated()
{
    OperatorService::Preferences operatorNow;
    // A failed read only tells the user the session operator's name, then the filters are still
    // set.
    if (!OperatorService::readPreferences(&operatorNow))
        Messages::plain(QStringLiteral("Operador %1 não encontrado!").arg(Session::values().OperatorName));
    showFilters();
}

void TForCfEtq::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *own = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *mdi = own ? own->mdiArea() : nullptr;
    // followsArea_ keeps repeated shows from connecting again. A window outside an MDI area never
    // follows activation.
    if (!mdi || followsArea_)
        return;
    followsArea_ = true;
    connect(mdi, &QMdiArea::subWindowActivated, this, [this, own](QMdiSubWindow *now) {
        // Null when the whole application loses focus; active_ is kept, so coming back is not
        // treated as a new activation.
        if (!now)
            return; // the program itself lost the focus
        const bool mine = now == own;
        // activated() runs only when this window becomes active after another one was, and never
        // during a run.
        if (mine && !active_ && !job_) {
            active_ = true;
            activated();
        }
        active_ = mine;
    });
    // If the window is already active when shown, the first activation signal for it does not call
    // activated().
    active_ = mdi->activeSubWindow() == own;
}

TForCfEtq *TForCfEtq::openIn(QMdiArea *area, TForEtq *models)
{
    // Only one printing window per area: an open one is reused and pointed at models.
    for (QMdiSubWindow *frame : area->subWindowList())
        if (auto *open = qobject_cast<TForCfEtq *>(frame->widget())) {
            open->followModels(models);
            frame->showNormal();
            area->setActiveSubWindow(frame);
            return open;
        }
    auto *window = new TForCfEtq(models);
    QMdiSubWindow *frame = area->addSubWindow(window);
    // The frame and this window are deleted when the frame closes.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->showNormal();
    return window;
}

TForCfEtq::~TForCfEtq()
{
    // Never reached while a run stands (closing waits for it), but a run
    // must not outlive its window in any case.
    if (job_)
        job_->cancel();
}

LabelSelection TForCfEtq::selection() const
{
    LabelSelection s;
    s.name = edit(QStringLiteral("Ed_Nome"))->text();
    // displayText rather than text, with each '_' turned into a space, so every character keeps
    // its place in the box.
    s.cep = edit(QStringLiteral("Ed_Cep"))->displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
    s.city = edit(QStringLiteral("Ed_Cidade"))->text();
    s.uf = edit(QStringLiteral("Ed_UF"))->text();
    s.situation = edit(QStringLiteral("Ed_Sit"))->text();
    s.district = edit(QStringLiteral("Ed_Bairro"))->text();
    s.route = edit(QStringLiteral("Ed_Rota"))->text();
    s.filter1Field = filters_.field[0];
    s.filter2Field = filters_.field[1];
    s.filter1 = edit(QStringLiteral("Ed_Filtro1"))->text();
    s.filter2 = edit(QStringLiteral("Ed_Filtro2"))->text();
    for (int g = 0; g < LabelSelection::dateGroups; ++g) {
        DateGroupInput &d = s.dates[g];
        // Boxes 0 to 2 are the from day, month and year; 3 to 5 are the to day, month and year,
        // the same order dateBox uses.
        QString *const boxes[] = {&d.day1, &d.month1, &d.year1, &d.day2, &d.month2, &d.year2};
        for (int b = 0; b < 6; ++b)
            *boxes[b] = dateBox(g, b)->text();
    }
    s.codeFrom = SpEd_1->value();
    s.codeTo = SpEd_2->value();
    s.chooseClients = check(QStringLiteral("Cb_SelCli"))->isChecked();
    // Passed whether or not the box is ticked; chooseClients tells whether the list applies.
    s.clients = chosen_;
    // Cep first, then code; anything else is alphabetical.
    s.order = RbCep->isChecked()      ? LabelSelection::Order::Cep
              : RbCodigo->isChecked() ? LabelSelection::Order::Code
                                      : LabelSelection::Order::Alphabetical;
    s.startAt = SpEd_Inicio->value();
    s.copies = SpEd_Copias->value();
    s.continuousForm = check(QStringLiteral("Cb_FormCont"))->isChecked();
    s.ejectAfter = check(QStringLiteral("Cb_Eject"))->isChecked();
    s.log = check(QStringLiteral("Cb_Salvar"))->isChecked();
    return s;
}

// A to-box takes no key while its from-box is empty.
bool TForCfEtq::eventFilter(QObject *watched, QEvent *event)
{
    // Only to-boxes (3 to 5) whose matching from-box is empty are held back.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn) {
        for (int g = 0; g < LabelSelection::dateGroups; ++g)
            for (int b = 3; b < 6; ++b)
                if (watched == dateBox(g, b) && dateBox(g, b - 3)->text().isEmpty()) {
                    // Focus entering such a box empties it; returning false still lets the focus
                    // arrive.
                    if (event->type() == QEvent::FocusIn) {
                        dateBox(g, b)->clear();
                        return false;
                    }
                    auto *key = static_cast<QKeyEvent *>(event);
                    // Keys that type text are swallowed, except Tab, Return, Enter and Escape, so
                    // moving on still works. Keys without text, such as arrows, pass.
                    if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Return
                        && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Escape)
                        return true;
                }
    }
    return QWidget::eventFilter(watched, event);
}

// Enter in a from-year box: a group left blank (or all zeros) empties its
// to-boxes and goes on to the next group (after the last, to the order);
// otherwise to the first to-box whose from-box is filled.
void TForCfEtq::enterInFromYear(int group)
{
    const auto text = [&](int box) { return dateBox(group, box)->text().trimmed(); };
    bool allEmpty = true, allZero = true;
    for (int b = 0; b < 3; ++b) {
        allEmpty = allEmpty && text(b).isEmpty();
        // All zero needs every box filled, and toInt gives 0 for a non-number too. E.g. day "00",
        // month "0", year "" is neither all empty nor all zero, so the cursor goes to the to-day
        // box.
        allZero = allZero && !text(b).isEmpty() && text(b).toInt() == 0;
    }
    if (allEmpty || allZero) {
        for (int b = 3; b < 6; ++b)
            dateBox(group, b)->clear();
        if (group + 1 < LabelSelection::dateGroups)
            dateBox(group + 1, 0)->setFocus(Qt::TabFocusReason);
        else
            (RbCep->isChecked() ? RbCep : RbCodigo->isChecked() ? RbCodigo : RbAlfabetica)->setFocus(Qt::TabFocusReason);
        return;
    }
    // The to-box of the first filled from-box: e.g. day empty and month "05" go to the to-month
    // box.
    for (int b = 0; b < 3; ++b)
        if (!text(b).isEmpty()) {
            dateBox(group, b + 3)->setFocus(Qt::TabFocusReason);
            return;
        }
}

bool TForCfEtq::handleKey(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    // Only keys pressed while the focus is inside this window are handled.
    if (!focus || !isAncestorOf(focus))
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // An unmodified Tab is replaced by an Enter sent through KeyHook::sendEnter, so both take the
    // path below.
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        KeyHook::sendEnter();
        return true;
    }
    focus = FocusChain::control(focus);
    if (!qobject_cast<QLineEdit *>(focus) && !qobject_cast<QAbstractSpinBox *>(focus))
        return false;
    // Keys with modifiers are left to the widget.
    if (mods != Qt::NoModifier)
        return false;
    // Up moves back along the focus chain; Enter and Return move forward.
    if (event->key() == Qt::Key_Up) {
        FocusChain::move(this, focus, false);
        return true;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    for (int g = 0; g < LabelSelection::dateGroups; ++g)
        if (focus == dateBox(g, 2)) {
            enterInFromYear(g);
            return true;
        }
    // Enter in the first code box always goes to the second.
    if (focus == SpEd_1)
        SpEd_2->setFocus(Qt::TabFocusReason);
    else
        FocusChain::move(this, focus, true);
    return true;
}

// The rules of a box when it is left; the whole group is checked again on
// "&Imprimir".
void TForCfEtq::dateLeft(int group, int box)
{
    // checking_ stops re-entry while the message box and the focus move below make boxes lose
    // focus.
    if (checking_)
        return;
    QLineEdit *left = dateBox(group, box);
    // An empty from-day or from-month clears its to-box; an empty from-year does not.
    if (box < 3) {
        if (left->text().isEmpty() && box < 2)
            dateBox(group, box + 3)->clear();
    } else if (left->text().isEmpty()) {
        dateBox(group, box - 3)->clear();
        return;
    }
    DateGroupInput now;
    QString *const boxes[] = {&now.day1, &now.month1, &now.year1, &now.day2, &now.month2, &now.year2};
    for (int b = 0; b < 6; ++b)
        *boxes[b] = dateBox(group, b)->text();
    // The message sends the cursor to the box it names.
    if (const LabelSelection::Problem p = LabelSelection::checkLeaving(now, group, box)) {
        checking_ = true;
        Messages::plain(p.message);
        dateBox(group, p.box)->setFocus();
        // Reset after the focus moves, so later exits are checked again.
        checking_ = false;
    }
}

void TForCfEtq::Cb_SelCliClick()
{
    QCheckBox *box = check(QStringLiteral("Cb_SelCli"));
    // Unticking keeps the earlier chosen codes; clients are chosen only on ticking.
    if (!box->isChecked())
        return;
    TTabEmpresa *company = TTabEmpresa::instance();
    if (!company)
        return;
    const QVariantList codes = Seam<SelectionDialog>::get().select(
        QStringLiteral("Seleciona Clientes"), company->TbCli, {QStringLiteral("cod_cli"), QStringLiteral("fan_cli"), QStringLiteral("nom_cli")},
        {QStringLiteral("Código"), QStringLiteral("Nome Fantasia"), QStringLiteral("Nome")}, true, QStringLiteral("cod_cli"));
    // Replaced by the returned codes, so an empty answer leaves no client chosen.
    chosen_.clear();
    for (const QVariant &code : codes)
        chosen_ << code.toLongLong();
}

QMdiArea *TForCfEtq::area() const
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    return frame ? frame->mdiArea() : nullptr;
}

void TForCfEtq::setRunning(bool on)
{
    // The two action buttons and the input group stay off during a run; the handlers also check
    // job_.
    BtCfEtq1->setEnabled(!on);
    BtCfEtq2->setEnabled(!on);
    Gb_Inf->setEnabled(!on);
}

void TForCfEtq::BtCfEtq1Click()
{
    // Events processed inside job.run can deliver a second click; it is ignored.
    if (job_)
        return;
    const std::optional<LabelModel> model = modelNow();
    if (!model)
        return;
    std::unique_ptr<SheetJob> sheet;
    // Sheet models need sheetStep first; a null step ends here.
    if (model->isSheet() && !(sheet = sheetStep(*model)))
        return;
    const SessionValues &s = Session::values();
    // The job lives on this stack for the whole run. job_ points at it only while run() executes,
    // so closeEvent and the destructor can cancel it.
    LabelJob job(selection(), *model, s.CentralDir, s.CompanyDir);
    job.step = sheet.get();
    job.pageWait = pageWait_;
    job.status = [](const QString &text) { Progress::show(text); };
    // Opens the progress window inside the area when there is one, else on its own; either way it
    // deletes itself on close.
    job.started = [this](LabelPrintStep &run) {
        progress_ = new TForImpEtq;
        if (QMdiArea *mdi = area()) {
            QMdiSubWindow *sub = mdi->addSubWindow(progress_);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
        } else {
            progress_->setAttribute(Qt::WA_DeleteOnClose);
            progress_->show();
        }
        progress_->attach(&run);
    };
    // Closes the progress window, then makes this window the active one again.
    job.finished = [this](LabelPrintStep &) {
        Progress::show(QStringLiteral("Encerrando processo de impressão..."));
        if (progress_) {
            progress_->finished();
            MdiChild::close(progress_);
            progress_ = nullptr;
        }
        MdiChild::activate(this);
        Progress::show(QString());
    };
    job_ = &job;
    setRunning(true);
    const LabelJob::Result result = job.run();
    job_ = nullptr;
    setRunning(false);
    // A refused date group puts the cursor in the box the problem names, when dateBox finds one.
    if (result == LabelJob::Result::Refused && job.problem().group >= 0) {
        if (QLineEdit *box = dateBox(job.problem().group, job.problem().box))
            box->setFocus();
    }
    // The sheet's closing step is skipped when the window is about to close.
    if (sheet && result == LabelJob::Result::Printed && !closeWhenDone_)
        sheetDone(*sheet);
    // A close asked for during the run is carried out here, after run() has returned.
    if (closeWhenDone_)
        MdiChild::close(this);
}

void TForCfEtq::BtCfEtq2Click()
{
    if (job_)
        return;
    const std::optional<LabelModel> model = modelNow();
    if (!model)
        return;
    TPrintFast engine;
    // When configure fails the user has already been told.
    if (!PrinterSetup::configure(engine))
        return;
    setRunning(true);
    // Only the eject box is read; no selection is built for a test.
    LabelRun::testPrint(engine, *model, check(QStringLiteral("Cb_Eject"))->isChecked());
    setRunning(false);
}

void TForCfEtq::BtCfEtq4Click(int tag)
{
    Progress::show(QStringLiteral("Preparando relatório para impressão!"));
    QString log;
    {
        // The busy state is restored before the error box, so the cursor is normal while it is
        // open.
        BusyScope busy;
        try {
            log = LabelLog::read(Session::values().CompanyDir);
        } catch (const DbError &e) {
            busy.restore();
            Progress::show(QString());
            Kernix::TrataErro(QStringLiteral("Não foi possível ler o log de emissão."), e.message());
            return;
        }
    }
    auto report = std::make_shared<LabelLogReport>(companyName(), Clocks::current().today(), log);
    // Tag 1 previews; any other tag prints through the chosen printer.
    if (tag == 1) {
        Progress::show(QStringLiteral("Visualizando..."));
        TFPreview::open(report, area());
    } else {
        Progress::show(QString());
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(report->name());
        if (Seam<PrintDialogService>::get().choose(&printer, this))
            report->paint(&printer);
    }
    Progress::show(QString());
}

void TForCfEtq::BtCfEtq6Click()
{
    // Any answer other than Yes leaves the log as it is.
    if (Messages::confirm(QStringLiteral("Deseja realmente limpar o arquivo de Log?")) != MsgAnswer::Yes)
        return;
    LabelLog::clear(Session::values().CompanyDir);
}

// Closing while a run goes (Esc, or a company change closing the child
// windows) stops the run and closes once it has returned: the query and
// the progress window are the run's until then.
void TForCfEtq::closeEvent(QCloseEvent *event)
{
    if (job_) {
        // The close is ignored for now; BtCfEtq1Click closes the window once run() returns.
        closeWhenDone_ = true;
        job_->cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
