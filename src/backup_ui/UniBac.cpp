/*
 * Runs the "Backup de Dados" dialog: two pages sharing one contents list, each driving a BackupJob
 * on the calling thread. Generation lists the "000" entry and the companies read from TbEmp.
 * Restoration lists what BackupJob::describe reads from the chosen file and keeps its title, date
 * and dictionary version. busy_ (1 backup, 2 restore, 0 idle) and running_, the job in progress,
 * stop a second command, page change or close while one runs. The job's progress calls showStep,
 * which lets events through so a close can ask to cancel.
 */
#include "backup_ui/UniBac.h"

#include "backup/SevenZip.h"
#include "core/Busy.h"
#include "core/Clock.h"
#include "core/FileDialogs.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/OpenTableRegister.h"
#include "core/OperatorService.h"
#include "core/ProgressText.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/Table.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The file dialogs' two kinds, the one the box names first: a dialog
// preselects its first filter. A box naming no file stands for the 7-Zip kind.
QString filterFor(const QString &name)
{
    const QString sevenZip = QStringLiteral("Arquivos de Backup (*.mbk)");
    const QString older = QStringLiteral("Arquivos de Backup Antigo (*.bck)");
    // The old kind comes first only for a name with a file part that isSevenZip rejects;
    // "C:/dados/" has no file part and "" has none at all, so both put the 7-Zip filter first.
    const bool olderKind = !name.isEmpty() && !QFileInfo(name).fileName().isEmpty() && !BackupJob::isSevenZip(name);
    return olderKind ? older + QStringLiteral(";;") + sevenZip : sevenZip + QStringLiteral(";;") + older;
}

// "a, b e c"
QString listed(const QStringList &items)
{
    // No items give "", one gives itself, and "a", "b", "c" give "a, b e c".
    if (items.size() < 2)
        return items.join(QString());
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" e ") + items.last();
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *edit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The folder part of a typed name, up to its last separator.
QString folderOf(const QString &name)
{
    // The separator stays: "C:\dados\Bkp.mbk" gives "C:\dados\", and a name with no separator
    // gives an empty folder.
    const qsizetype at = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? QString() : name.left(at + 1);
}

// What a finished command tells the user: both commands alike but for
// their texts of success and of cancellation.
void reportOutcome(BackupJob::Outcome outcome, const BackupJob &job, const QString &done, const QString &cancelled)
{
    // A refusal without a failure text says nothing here; a failure uses the error box, the other
    // outcomes a plain message.
    switch (outcome) {
    case BackupJob::Outcome::Done:
        Messages::plain(done);
        break;
    case BackupJob::Outcome::Refused:
        if (!job.failure().isEmpty())
            Messages::plain(job.failure());
        break;
    case BackupJob::Outcome::Cancelled:
        Messages::plain(cancelled);
        break;
    case BackupJob::Outcome::Failed:
        Messages::error(job.failure());
        break;
    }
}

} // namespace

TForBac::TForBac(const BackupJob::Setup &setup, const QString &configFile, QWidget *parent)
    : QDialog(parent), setup_(setup), configFile_(configFile)
{
    setObjectName(QStringLiteral("ForBac"));
    setWindowTitle(QStringLiteral("Backup de Dados"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    Paginas = new QTabWidget(this);
    layout->addWidget(Paginas);

    auto *generation = new QWidget;
    auto *g = new QFormLayout(generation);
    SaveEdit = edit(QStringLiteral("SaveEdit"), generation);
    BtProcurar = button(QStringLiteral("BtProcurar"), QStringLiteral("..."), generation);
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(SaveEdit);
    saveRow->addWidget(BtProcurar);
    g->addRow(QStringLiteral("Arquivo de backup:"), saveRow);
    Ed_Titulo = edit(QStringLiteral("Ed_Titulo"), generation);
    g->addRow(QStringLiteral("Título:"), Ed_Titulo);
    auto *genButtons = new QHBoxLayout;
    genButtons->addStretch();
    BtGerar = button(QStringLiteral("BtGerar"), QStringLiteral("&Gerar"), generation);
    BtSair = button(QStringLiteral("BtSair"), QStringLiteral("&Sair"), generation);
    genButtons->addWidget(BtGerar);
    genButtons->addWidget(BtSair);
    g->addRow(genButtons);
    Paginas->addTab(generation, QStringLiteral("Geração"));

    auto *restoring = new QWidget;
    auto *r = new QFormLayout(restoring);
    OpenEdit = edit(QStringLiteral("OpenEdit"), restoring);
    BtAbrir = button(QStringLiteral("BtAbrir"), QStringLiteral("..."), restoring);
    auto *openRow = new QHBoxLayout;
    openRow->addWidget(OpenEdit);
    openRow->addWidget(BtAbrir);
    r->addRow(QStringLiteral("Arquivo de backup:"), openRow);
    Ed_Titulo1 = edit(QStringLiteral("Ed_Titulo1"), restoring);
    Ed_Titulo1->setReadOnly(true);
    r->addRow(QStringLiteral("Título:"), Ed_Titulo1);
    auto *resButtons = new QHBoxLayout;
    resButtons->addStretch();
    BtRestaurar = button(QStringLiteral("BtRestaurar"), QStringLiteral("&Restaurar"), restoring);
    BtSair1 = button(QStringLiteral("BtSair1"), QStringLiteral("&Sair"), restoring);
    resButtons->addWidget(BtRestaurar);
    resButtons->addWidget(BtSair1);
    r->addRow(resButtons);
    Paginas->addTab(restoring, QStringLiteral("Restauração"));

    // Shared by both pages.
    layout->addWidget(new QLabel(QStringLiteral("Conteúdo:"), this));
    Lb_Conteudo = new QListWidget(this);
    Lb_Conteudo->setObjectName(QStringLiteral("Lb_Conteudo"));
    Lb_Conteudo->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(Lb_Conteudo);
    LbProgresso = new QLabel(this);
    LbProgresso->setObjectName(QStringLiteral("LbProgresso"));
    layout->addWidget(LbProgresso);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    layout->addWidget(Gauge);
    resize(520, 440);

    // A saved "Caminho", written after each successful backup, takes the place of the program's
    // folder in the proposed name.
    IniFile config(configFile_);
    config.load();
    const QString folder = config.value(QStringLiteral("Backup"), QStringLiteral("Caminho"));
    SaveEdit->setText(defaultFileName(folder.isEmpty() ? setup_.exeDir : folder, Clocks::current().today()));

    // Both edits pass their keys through eventFilter first, for Enter and, in SaveEdit, for the
    // characters allowed.
    SaveEdit->installEventFilter(this);
    OpenEdit->installEventFilter(this);
    connect(SaveEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A name ending in a separator or ":" names a folder or drive, not a file, so nothing can
        // be chosen until it names a file.
        Lb_Conteudo->setEnabled(!(text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char(':'))));
    });
    connect(OpenEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { Lb_Conteudo->setEnabled(QFileInfo(text).isFile()); });
    connect(BtGerar, &QPushButton::clicked, this, &TForBac::BtGerarClick);
    connect(BtRestaurar, &QPushButton::clicked, this, &TForBac::BtRestaurarClick);
    connect(BtProcurar, &QPushButton::clicked, this, &TForBac::BtProcurarClick);
    connect(BtAbrir, &QPushButton::clicked, this, &TForBac::BtAbrirClick);
    // Both "&Sair" buttons go through close(), so closeEvent's question while a command runs holds
    // for them too.
    connect(BtSair, &QPushButton::clicked, this, &QDialog::close);
    connect(BtSair1, &QPushButton::clicked, this, &QDialog::close);
    connect(Paginas, &QTabWidget::currentChanged, this, &TForBac::pageChanged);
}

TForBac::~TForBac() { hook_.release(); }

QString TForBac::defaultFileName(const QString &folder, const QDate &today)
{
    QString dir = folder;
    // An empty folder adds no separator, leaving a bare "BkpDD-MM.mbk"; "C:\Dados" on the fifth of
    // March gives "C:\Dados/Bkp05-03.mbk".
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Bkp") + today.toString(QStringLiteral("dd-MM")) + QStringLiteral(".mbk");
}

void TForBac::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Runs on every show: the hook is installed again, a missing session operator is only reported,
// and the companies are read anew.
void TForBac::FormActivate()
{
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    if (TTabPadroes *global = TTabPadroes::instance(); global && !OperatorService::findSessionOperator())
        Messages::plain(QStringLiteral("Operador ") + Session::values().OperatorName + QStringLiteral(" não encontrado!"));
    const QIcon icon = Theme::windowIcon(objectName());
    if (!icon.isNull())
        setWindowIcon(icon);
    fillContents();
    // A title is proposed only when the box is empty, so one typed or proposed before survives
    // later shows.
    if (Ed_Titulo->text().isEmpty())
        Ed_Titulo->setText(QStringLiteral("Backup em ") + Clocks::current().now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

void TForBac::fillContents()
{
    // Only the row index is kept. clear() drops the selection, and the row comes back with
    // NoUpdate, so nothing is selected again; a row past the new end is not restored.
    const int focused = Lb_Conteudo->currentRow();
    Lb_Conteudo->clear();
    Lb_Conteudo->addItem(QStringLiteral("000 - ARQUIVOS PADRÕES"));
    try {
        Table companies;
        companies.setDirectory(PathCase::resolve(setup_.programDir, QStringLiteral("Tabelas")));
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        // Each company becomes its code padded to three digits and its trimmed name, so code 7
        // gives "007 - " followed by the name.
        for (companies.first(); !companies.eof(); companies.next())
            Lb_Conteudo->addItem(QStringLiteral("%1 - %2")
                                     .arg(companies.asInt(QStringLiteral("cod_emp")), 3, 10, QLatin1Char('0'))
                                     .arg(companies.asString(QStringLiteral("nom_emp")).trimmed()));
    } catch (const DbError &) {
        // The list keeps the global entry; the companies cannot be read now.
    }
    if (focused >= 0 && focused < Lb_Conteudo->count())
        Lb_Conteudo->setCurrentRow(focused, QItemSelectionModel::NoUpdate);
}

void TForBac::pageChanged(int page)
{
    // Ignored while a command runs, since showStep lets tab clicks through.
    if (busy_ != 0 || running_)
        return;
    if (page == 0) {
        Lb_Conteudo->setEnabled(true);
        fillContents();
        return;
    }
    // The restoration page shows contents only while its name is an existing file; otherwise list
    // and title are emptied.
    if (QFileInfo(OpenEdit->text()).isFile()) {
        Lb_Conteudo->setEnabled(true);
        describeBackup();
    } else {
        Lb_Conteudo->clear();
        Ed_Titulo1->clear();
        Lb_Conteudo->setEnabled(false);
    }
}

void TForBac::describeBackup()
{
    BusyScope cursor;
    const BackupJob::Description d = BackupJob::describe(OpenEdit->text(), setup_.exeDir);
    Lb_Conteudo->clear();
    Ed_Titulo1->setText(d.title);
    // Name, version and date are recorded before the read is checked. A file that cannot be read
    // still counts as described, and the restore then stops at its empty list.
    backupVersion_ = d.dictionaryVersion;
    described_ = OpenEdit->text();
    describedDate_ = d.date;
    if (!d.read) {
        Messages::plain(d.error.isEmpty() ? QStringLiteral("Não foi possível obter informações sobre o arquivo!") : d.error);
        return;
    }
    Lb_Conteudo->addItems(d.lines);
}

// Lines come in list order, not in the order chosen, so the first is always the topmost selected
// row.
QStringList TForBac::selectedLines() const
{
    QStringList lines;
    for (int i = 0; i < Lb_Conteudo->count(); ++i)
        if (Lb_Conteudo->item(i)->isSelected())
            lines << Lb_Conteudo->item(i)->text();
    return lines;
}

void TForBac::BtProcurarClick()
{
    // The dialog starts in the program's "Backup" folder, created if missing, with a name that has
    // no suffix.
    QDir().mkpath(setup_.exeDir + QStringLiteral("Backup"));
    const QString start = setup_.exeDir + QStringLiteral("Backup/Bkp") + Clocks::current().today().toString(QStringLiteral("dd-MM"));
    QString chosen = FileDialogs::saveFileName(this, QStringLiteral("Backup"), start, filterFor(SaveEdit->text()));
    if (chosen.isEmpty())
        return;
    // Only a name without a suffix gets ".mbk": "Bkp05-03" becomes "Bkp05-03.mbk", while "old.bck"
    // stays as chosen.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".mbk");
    SaveEdit->setText(chosen);
}

void TForBac::BtAbrirClick()
{
    // The dialog opens in the folder of the name typed so far, and a chosen file is described at
    // once.
    const QString chosen =
        FileDialogs::openFileName(this, QStringLiteral("Restauração"), folderOf(OpenEdit->text()), filterFor(OpenEdit->text()));
    if (chosen.isEmpty())
        return;
    OpenEdit->setText(chosen);
    describeBackup();
}

void TForBac::SaveEditEnter()
{
    const QString name = SaveEdit->text();
    if (name.isEmpty()) {
        Messages::plain(QStringLiteral("Arquivo inválido!"));
        return;
    }
    const QString folder = folderOf(name);
    // The folder is only checked, never created here; a name without a separator passes.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        Messages::plain(QStringLiteral("Diretório não encontrado!"));
        return;
    }
    Lb_Conteudo->setEnabled(true);
}

void TForBac::OpenEditEnter()
{
    // A name of no existing file is ignored without a message.
    if (!OpenEdit->text().isEmpty() && QFileInfo(OpenEdit->text()).isFile())
        describeBackup();
}

void TForBac::showStep(const QString &text, int percent)
{
    Gauge->setValue(percent);
    LbProgresso->setText(text);
    Progress::show(text);
    // Repainted at once, since the job holds the thread between its steps.
    Gauge->repaint();
    LbProgresso->repaint();
    // The close question (the close button, "&Sair", Esc) can only be asked
    // while the window hears its events between the steps.
    QCoreApplication::processEvents();
}

void TForBac::endCommand()
{
    // Every command ends here through its scope guard, on each return path, whether done, refused
    // or cancelled.
    busy_ = 0;
    running_ = nullptr;
    Gauge->setValue(0);
    LbProgresso->clear();
    Progress::show(QString());
}

void TForBac::BtGerarClick()
{
    // A cancelled command is idle only once its job has returned.
    if (busy_ != 0 || running_)
        return;
    // Set before the guard is made, so every return, even the first, goes through endCommand; the
    // guard is destroyed before the cursor scope.
    busy_ = 1;
    BusyScope cursor;
    const auto end = qScopeGuard([this] { endCommand(); });
    // Without the "BAC_GER" right of module 4 the command ends here with no message of its own.
    if (!ModuleRights::moduleRight(4, QStringLiteral("BAC_GER")))
        return;
    // Any table still registered as open stops the backup.
    if (OpenTableRegister::instance().count() > 0) {
        Messages::plain(QStringLiteral("O processo de backup não pode ser feito enquanto existirem outras janelas abertas!"));
        return;
    }
    const QString file = SaveEdit->text();
    if (file.isEmpty()) {
        Messages::plain(QStringLiteral("Arquivo inválido!"));
        return;
    }
    const QStringList lines = selectedLines();
    if (lines.isEmpty()) {
        Messages::plain(QStringLiteral("Não há conteúdo selecionado para gerar backup!"));
        return;
    }
    // The 7-Zip program is needed only for a name of that kind.
    if (BackupJob::isSevenZip(file) && SevenZip::locate(setup_.exeDir).isEmpty()) {
        Messages::plain(QStringLiteral("Arquivo de compactação de backup não existe!"));
        return;
    }
    const QString folder = QFileInfo(file).absolutePath();
    // The result of mkpath is not used; the next line checks whether the folder is there.
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir()) {
        Messages::error(QStringLiteral("Não foi possível criar diretório:\n") + folder);
        return;
    }
    BackupJob job(setup_);
    // running_ points at this job only while backup() runs, so askToCancel can reach it; it is
    // cleared before the job leaves scope.
    running_ = &job;
    job.setProgress([this](const QString &text, int percent) { showStep(text, percent); });
    const BackupJob::Outcome outcome = job.backup(lines, file, Ed_Titulo->text());
    running_ = nullptr;
    reportOutcome(outcome, job, QStringLiteral("Backup concluído com sucesso!"),
                  QStringLiteral("Backup cancelado ou com falha!"));
    if (outcome != BackupJob::Outcome::Done)
        return;
    // Loaded again before writing so the file's other values are kept; the stored folder keeps its
    // trailing separator.
    IniFile config(configFile_);
    config.load();
    config.setValue(QStringLiteral("Backup"), QStringLiteral("Caminho"), folderOf(file));
    if (!config.save())
        Messages::plain(QStringLiteral("Não foi possível gravar caminho de backup"));
}

void TForBac::BtRestaurarClick()
{
    // A cancelled command is idle only once its job has returned.
    if (busy_ != 0 || running_)
        return;
    busy_ = 2;
    BusyScope cursor;
    const auto end = qScopeGuard([this] { endCommand(); });
    if (!ModuleRights::moduleRight(4, QStringLiteral("BAC_RES")))
        return;
    if (OpenTableRegister::instance().count() > 0) {
        Messages::plain(QStringLiteral("O processo restauração de backup não pode ser feito enquanto existirem outras janelas abertas!"));
        return;
    }
    const QString file = OpenEdit->text();
    if (file.isEmpty()) {
        Messages::plain(QStringLiteral("Nenhum arquivo selecionado para restauração!"));
        return;
    }
    if (!QFileInfo(file).isFile()) {
        Messages::plain(QStringLiteral("Arquivo não encontrado: ") + file);
        return;
    }
    if (file != described_) {
        // The name was edited since the list was read: the list, the title
        // and the dictionary version are read again from the file named
        // now, and what was chosen stays chosen where the new list has it.
        const QStringList chosen = selectedLines();
        describeBackup();
        for (int i = 0; i < Lb_Conteudo->count(); ++i)
            Lb_Conteudo->item(i)->setSelected(chosen.contains(Lb_Conteudo->item(i)->text()));
    }
    // A file that could not be read, or that lists nothing, leaves the list empty here.
    if (Lb_Conteudo->count() == 0) {
        Messages::plain(QStringLiteral("O backup escolhido não informa seu conteúdo: não há o que restaurar."));
        return;
    }
    const QStringList lines = selectedLines();
    if (lines.isEmpty()) {
        Messages::plain(QStringLiteral("Nenhum conteúdo foi selecionado para restaurar!"));
        return;
    }
    if (BackupJob::isSevenZip(file) && SevenZip::locate(setup_.exeDir).isEmpty()) {
        Messages::plain(QStringLiteral("Arquivo de descompactação de backup não existe!"));
        return;
    }
    bool dictionary = true;
    // The version check applies only when the topmost chosen line is the "000" entry and the
    // backup's dictionary is older than the program's. Confirming goes on with dictionary false.
    if (lines.first().startsWith(QLatin1String("000")) && backupVersion_ < BackupJob::dictionaryVersion(setup_.programDir)) {
        if (Messages::confirm(QStringLiteral("Versão do Dicionário de Dados (TbStr) no backup é menor que \r\no esperado pelo sistema. "
                                             "Esta tabela não será restaurada!\r\nConfirma a restauração?"))
            != MsgAnswer::Yes)
            return;
        dictionary = false;
    }
    // The backup is named by its date when describe gave one, else by its title.
    const QString from = describedDate_.isEmpty() ? QStringLiteral("do backup \"") + Ed_Titulo1->text() + QLatin1Char('"')
                                                  : QStringLiteral("do backup de ") + describedDate_;
    // Choosing "000 - ARQUIVOS PADRÕES" and "001 - X" names "000 - ARQUIVOS PADRÕES e 001 - X" in
    // the question, and No is its default answer.
    if (Messages::confirm(QStringLiteral("Os arquivos atuais de ") + listed(lines) + QStringLiteral(" serão substituídos pelos ")
                              + from + QStringLiteral(". Confirma a restauração?"),
                          MsgButtons::YesNoDefaultNo)
        != MsgAnswer::Yes)
        return;
    BackupJob job(setup_);
    running_ = &job;
    job.setProgress([this](const QString &text, int percent) { showStep(text, percent); });
    const BackupJob::Outcome outcome = job.restore(file, lines, dictionary);
    running_ = nullptr;
    reportOutcome(outcome, job, QStringLiteral("Restauração concluída com sucesso!"),
                  QStringLiteral("Restauração cancelada ou com falhas!"));
}

bool TForBac::askToCancel()
{
    const QString question = busy_ == 1 ? QStringLiteral("Deseja cancelar o processo de backup?")
                                        : QStringLiteral("Deseja cancelar o processo de restauração?");
    if (Messages::confirm(question) == MsgAnswer::Yes) {
        // busy_ drops to 0 at once, so later close attempts while the job winds down are refused
        // without asking again; running_ stays set until the job returns.
        busy_ = 0;
        if (running_)
            running_->cancel();
    }
    // Always false: the close or rejection that asked is refused either way.
    return false;
}

void TForBac::closeEvent(QCloseEvent *event)
{
    // With busy_ set the user is asked; with only running_ left, after a cancel, the close is
    // refused quietly.
    if (busy_ != 0 || running_) {
        // Once cancelled, the job still winds down (releasing its entries).
        if (busy_ != 0)
            askToCancel();
        event->ignore();
        return;
    }
    // The hook is released only when the window really closes.
    hook_.release();
    event->accept();
    QDialog::closeEvent(event);
}

// Esc and other rejections follow the same rule as a close.
void TForBac::reject()
{
    if (busy_ != 0 || running_) {
        if (busy_ != 0)
            askToCancel();
        return;
    }
    QDialog::reject();
}

bool TForBac::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SaveEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SaveEditEnter();
            return true;
        }
        // A typed name holds letters, digits, "-", ":" and separators only.
        const QString text = key->text();
        // Keys with no printable text, such as arrows or Backspace, pass on; a printable character
        // outside the set is swallowed.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            const QChar c = text.at(0);
            // Only ASCII letters and digits count, so accented letters such as "ç" are refused.
            const bool allowed = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') || c == QLatin1Char(':')
                                 || c == QLatin1Char('\\') || c == QLatin1Char('/');
            return !allowed;
        }
    }
    if (watched == OpenEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OpenEditEnter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TForBac::filterKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Esc clicks the current page's "&Sair", which goes through close() and its question.
    if (event->key() == Qt::Key_Escape && QApplication::activeWindow() && !QApplication::activeWindow()->objectName().isEmpty()) {
        (Paginas->currentIndex() == 0 ? BtSair : BtSair1)->click();
        return true;
    }
    // Tab is consumed here and handed to KeyHook::sendEnter in its place.
    if (event->key() == Qt::Key_Tab) {
        KeyHook::sendEnter();
        return true;
    }
    return false;
}
