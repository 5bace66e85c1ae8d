/*
 * Imports clients from a CSV file in an MDI window. loadFile reads the header and the first rows,
 * fills the preview grid and builds one combo of client fields for each file column, and
 * applyMapping preselects those combos from the column names or from a mapping saved by name. run
 * passes the chosen fields to ClientImport::run, either only to check the rows or to write them.
 * Its callbacks fill the refused-row list and drive the progress bar. running_ and cancel_ are
 * shared by run, the Sair/Cancelar button, closeEvent and the Escape key, so that an import in
 * progress is asked to stop instead of the window closing under it.
 */
#include "clients_ui/UniImpCli.h"

#include "clients/ClientFields.h"
#include "clients/ClientImport.h"
#include "clients/ClientStore.h"
#include "clients/ImportTexts.h"
#include "clients_ui/ClientRegister.h"
#include "clients_ui/UniCli.h"
#include "core/FileDialogs.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "ui/MdiChild.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// kShownRows is the number of rows loaded into the preview grid. kProgressEvery is handed to
// ClientImport::run together with the progress callback.
constexpr int kShownRows = 10;
constexpr int kProgressEvery = 200;

// Gives an empty path when no global tables object exists; companyDir below does the same without
// a company.
QString globalDir()
{
    TTabPadroes *global = TTabPadroes::instance();
    return global ? global->tabelasDir() : QString();
}

QString companyDir()
{
    TTabEmpresa *company = TTabEmpresa::instance();
    return company ? company->companyDir() : QString();
}

} // namespace

// Makes the same checks as BtImportarClick and returns null, with no window, when either one
// fails.
TForImpCli *openClientImport()
{
    if (!ModuleRights::moduleRight(1, QStringLiteral("CAD_CLI")) || ModuleRights::backupRunning())
        return nullptr;
    return new TForImpCli;
}

TForImpCli::TForImpCli(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForImpCli"));
    setWindowTitle(QStringLiteral("Importação de Clientes"));
    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    const auto named = [](QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name)); };
    auto *layout = new QVBoxLayout(this);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Arquivo"), this));
    Ed_Arquivo = new QLineEdit(this);
    named(Ed_Arquivo, "Ed_Arquivo");
    Ed_Arquivo->setReadOnly(true);
    fileRow->addWidget(Ed_Arquivo, 1);
    BtArquivo = button("BtArquivo", "&Arquivo...");
    fileRow->addWidget(BtArquivo);
    layout->addLayout(fileRow);
    Lb_Formato = new QLabel(this);
    named(Lb_Formato, "Lb_Formato");
    layout->addWidget(Lb_Formato);

    Grade_Arquivo = new QTableWidget(this);
    named(Grade_Arquivo, "Grade_Arquivo");
    Grade_Arquivo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade_Arquivo->setMinimumHeight(120);
    layout->addWidget(new QLabel(QStringLiteral("Primeiras linhas do arquivo"), this));
    layout->addWidget(Grade_Arquivo, 2);

    auto *middle = new QHBoxLayout;
    auto *mapping = new QVBoxLayout;
    mapping->addWidget(new QLabel(QStringLiteral("Colunas do arquivo e campos do cadastro"), this));
    Grade_Colunas = new QTableWidget(0, 2, this);
    named(Grade_Colunas, "Grade_Colunas");
    Grade_Colunas->setHorizontalHeaderLabels({QStringLiteral("Coluna do arquivo"), QStringLiteral("Campo do cadastro")});
    Grade_Colunas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Grade_Colunas->horizontalHeader()->setStretchLastSection(true);
    Grade_Colunas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade_Colunas->setMinimumSize(420, 180);
    mapping->addWidget(Grade_Colunas, 1);
    auto *saved = new QGridLayout;
    saved->addWidget(new QLabel(QStringLiteral("Mapeamento"), this), 0, 0);
    Cb_Mapa = new QComboBox(this);
    named(Cb_Mapa, "Cb_Mapa");
    Cb_Mapa->setEditable(true);
    Cb_Mapa->setMinimumWidth(180);
    saved->addWidget(Cb_Mapa, 0, 1);
    BtUsarMapa = button("BtUsarMapa", "&Usar");
    BtSalvarMapa = button("BtSalvarMapa", "Sal&var");
    saved->addWidget(BtUsarMapa, 0, 2);
    saved->addWidget(BtSalvarMapa, 0, 3);
    Ck_Todas = new QCheckBox(QStringLiteral("Salvar para todas as empresas"), this);
    named(Ck_Todas, "Ck_Todas");
    saved->addWidget(Ck_Todas, 1, 1, 1, 3);
    mapping->addLayout(saved);
    middle->addLayout(mapping, 1);

    auto *result = new QVBoxLayout;
    result->addWidget(new QLabel(QStringLiteral("Linhas recusadas"), this));
    Lista_Recusadas = new QListWidget(this);
    named(Lista_Recusadas, "Lista_Recusadas");
    result->addWidget(Lista_Recusadas, 1);
    Lb_Resultado = new QLabel(this);
    named(Lb_Resultado, "Lb_Resultado");
    Lb_Resultado->setWordWrap(true);
    result->addWidget(Lb_Resultado);
    middle->addLayout(result, 1);
    layout->addLayout(middle, 3);

    auto *bottom = new QHBoxLayout;
    Barra = new QProgressBar(this);
    named(Barra, "Barra");
    Barra->setFormat(QString());
    bottom->addWidget(Barra, 1);
    BtVerificar = button("BtVerificar", "&Verificar");
    BtImportar = button("BtImportar", "&Importar");
    BtSair = button("BtSair", "&Sair");
    for (QPushButton *b : {BtVerificar, BtImportar, BtSair})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    connect(BtArquivo, &QPushButton::clicked, this, &TForImpCli::BtArquivoClick);
    connect(BtUsarMapa, &QPushButton::clicked, this, &TForImpCli::BtUsarMapaClick);
    connect(BtSalvarMapa, &QPushButton::clicked, this, &TForImpCli::BtSalvarMapaClick);
    connect(BtVerificar, &QPushButton::clicked, this, &TForImpCli::BtVerificarClick);
    connect(BtImportar, &QPushButton::clicked, this, &TForImpCli::BtImportarClick);
    connect(BtSair, &QPushButton::clicked, this, &TForImpCli::BtSairClick);
    hook_.follow(this, [this](QKeyEvent *key) { return filterKey(key); });
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });

    // When the titles cannot be read, the error is reported and the window still opens; field
    // combos then fall back to each field's built-in title.
    try {
        titles_ = FieldTitles::read(companyDir());
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao ler os títulos de campos: "), e.message());
    }
    fillMappingNames();
    setRunning(false);
    resize(900, 620);
}

TForImpCli::~TForImpCli() { hook_.release(); }

// Company mapping names come first, and global names are added only when absent, so a name saved
// in both places is listed once. The list is sorted case-insensitively, and the text typed in the
// combo survives the clear.
void TForImpCli::fillMappingNames()
{
    const QString typed = Cb_Mapa->currentText();
    Cb_Mapa->clear();
    QStringList names = ImportMapping::names(companyDir());
    for (const QString &name : ImportMapping::names(globalDir()))
        if (!names.contains(name))
            names << name;
    names.sort(Qt::CaseInsensitive);
    Cb_Mapa->addItems(names);
    Cb_Mapa->setCurrentText(typed);
}

void TForImpCli::BtArquivoClick()
{
    const QString path = FileDialogs::openFileName(this, QStringLiteral("Arquivo de clientes"), QFileInfo(path_).path(),
                                                   QStringLiteral("Planilhas em CSV (*.csv *.CSV *.txt *.TXT);;Todos (*)"));
    if (!path.isEmpty())
        loadFile(path);
}

// Nothing in the window changes until head.read succeeds, so a failed read keeps the previous file
// and its matches.
bool TForImpCli::loadFile(const QString &path)
{
    const ImportMapping::Head head = ImportMapping::readHead(path, kShownRows);
    if (!head.read) {
        Messages::warning(QStringLiteral("Não foi possível ler %1: %2").arg(path, head.error));
        return false;
    }
    path_ = path;
    header_ = head.header;
    Ed_Arquivo->setText(QDir::toNativeSeparators(path));
    Lb_Formato->setText(QStringLiteral("Separador: %1    Codificação: %2")
                            .arg(QLatin1Char(head.separator))
                            .arg(head.utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1252")));
    Grade_Arquivo->clear();
    Grade_Arquivo->setColumnCount(int(header_.size()));
    Grade_Arquivo->setRowCount(int(head.rows.size()));
    Grade_Arquivo->setHorizontalHeaderLabels(header_);
    // Preview cells beyond the header's width are dropped, and short rows leave empty cells.
    for (int r = 0; r < head.rows.size(); ++r)
        for (int c = 0; c < head.rows[r].size() && c < header_.size(); ++c)
            Grade_Arquivo->setItem(r, c, new QTableWidgetItem(head.rows[r][c]));
    Grade_Arquivo->resizeColumnsToContents();

    // Each file column gets a row with its name and a combo. The first combo item, "(não
    // importar)", carries an empty field name; the others carry one ClientFields name each.
    Grade_Colunas->setRowCount(int(header_.size()));
    for (int c = 0; c < header_.size(); ++c) {
        Grade_Colunas->setItem(c, 0, new QTableWidgetItem(header_[c]));
        auto *box = new QComboBox(Grade_Colunas);
        box->setObjectName(QStringLiteral("Cb_Campo%1").arg(c + 1));
        box->addItem(QStringLiteral("(não importar)"), QString());
        for (const ClientFields::Field *f = ClientFields::begin(); f != ClientFields::end(); ++f) {
            const QString name = QString::fromLatin1(f->name);
            // A seven-letter name starting with 'C' takes its user title number from letters 2 and
            // 3: "C12ABCD" gives 12. A non-numeric pair gives 0, and so does a blank title, and
            // both fall back to the field's own title.
            const int user = name.startsWith(QLatin1Char('C')) && name.size() == 7 ? name.mid(1, 2).toInt() : 0;
            const QString title = user > 0 && !titles_.title(user).trimmed().isEmpty() ? titles_.title(user).trimmed()
                                                                                         : QString::fromUtf8(f->title);
            box->addItem(QStringLiteral("%1 (%2)").arg(title, name), name);
        }
        // activated is emitted only when the user picks an item, so the setCurrentIndex calls in
        // applyMapping and fieldChosen do not start another round of fieldChosen.
        connect(box, &QComboBox::activated, this, [this, c] { fieldChosen(c); });
        Grade_Colunas->setCellWidget(c, 1, box);
    }
    // Without a saved mapping, the columns are matched by name or title alone.
    applyMapping(nullptr);
    Lista_Recusadas->clear();
    Lb_Resultado->clear();
    Barra->setFormat(QString());
    Barra->setValue(0);
    return true;
}

QComboBox *TForImpCli::fieldBox(int column) const { return qobject_cast<QComboBox *>(Grade_Colunas->cellWidget(column, 1)); }

// One entry per row of the column grid, with an empty string for a column that is left out; run
// and BtSalvarMapaClick rely on this order.
QStringList TForImpCli::columnFields() const
{
    QStringList fields;
    for (int c = 0; c < Grade_Colunas->rowCount(); ++c)
        fields << fieldBox(c)->currentData().toString();
    return fields;
}

// A resolved field missing from the combo makes findData return -1, which max turns into 0, "(não
// importar)". An empty field matches index 0 directly, because that item's data is empty.
void TForImpCli::applyMapping(const ImportMapping::Mapping *mapping)
{
    const ImportMapping::Resolved resolved = ImportMapping::resolve(header_, mapping, titles_);
    for (int c = 0; c < resolved.fields.size(); ++c)
        fieldBox(c)->setCurrentIndex(std::max(0, fieldBox(c)->findData(resolved.fields[c])));
}

// Several columns may stay on "(não importar)". Picking a real field on column 3 while column 1
// holds it sends column 1 back to index 0.
void TForImpCli::fieldChosen(int column)
{
    const QString field = fieldBox(column)->currentData().toString();
    if (field.isEmpty())
        return;
    for (int c = 0; c < Grade_Colunas->rowCount(); ++c)
        if (c != column && fieldBox(c)->currentData().toString() == field)
            fieldBox(c)->setCurrentIndex(0);
}

void TForImpCli::BtSalvarMapaClick()
{
    if (header_.isEmpty()) {
        Messages::plain(QStringLiteral("Escolha primeiro o arquivo a importar!"));
        return;
    }
    const QString name = Cb_Mapa->currentText().trimmed();
    ImportMapping::Mapping mapping;
    const QStringList fields = columnFields();
    // Pairs each header name with its chosen field; an empty field records the column as left out.
    for (int c = 0; c < header_.size(); ++c)
        mapping.columns << qMakePair(header_[c], fields.value(c));
    // The tick chooses the global directory, shared by all companies, instead of the working
    // company's directory.
    const QString dir = Ck_Todas->isChecked() ? globalDir() : companyDir();
    QString error;
    if (!ImportMapping::save(dir, name, mapping, &error)) {
        Messages::warning(QStringLiteral("Não foi possível salvar o mapeamento: %1").arg(error));
        return;
    }
    fillMappingNames();
    Cb_Mapa->setCurrentText(name);
    Messages::information(QStringLiteral("Mapeamento \"%1\" salvo.").arg(name));
}

void TForImpCli::BtUsarMapaClick()
{
    if (header_.isEmpty()) {
        Messages::plain(QStringLiteral("Escolha primeiro o arquivo a importar!"));
        return;
    }
    const QString name = Cb_Mapa->currentText().trimmed();
    // find looks in the company and global directories. When it finds nothing, load is never
    // called and the preset "não encontrado" becomes the message.
    const QString path = ImportMapping::find(companyDir(), globalDir(), name);
    QString error = QStringLiteral("não encontrado");
    const std::optional<ImportMapping::Mapping> mapping = path.isEmpty() ? std::nullopt : ImportMapping::load(path, &error);
    if (!mapping) {
        Messages::warning(QStringLiteral("Mapeamento \"%1\": %2").arg(name, error));
        return;
    }
    applyMapping(&*mapping);
}

void TForImpCli::BtVerificarClick() { run(true); }

// Writing checks the right and the backup marker again before each run, while Verificar checks
// neither.
void TForImpCli::BtImportarClick()
{
    if (!ModuleRights::moduleRight(1, QStringLiteral("CAD_CLI")) || ModuleRights::backupRunning())
        return;
    run(false);
}

// processEvents inside the progress callback can deliver clicks while run is still on the stack,
// and running_ turns those away. The checks come in order: a file, then a company, then an
// unchanged header.
void TForImpCli::run(bool checkOnly)
{
    if (running_)
        return;
    if (path_.isEmpty()) {
        Messages::plain(QStringLiteral("Escolha primeiro o arquivo a importar!"));
        return;
    }
    TTabEmpresa *company = TTabEmpresa::instance();
    if (!company) {
        Messages::plain(QStringLiteral("Nenhuma empresa selecionada!"));
        return;
    }
    // The columns were matched on the file as it was opened: a file saved
    // again since with other columns would put values in the wrong fields.
    if (const ImportMapping::Head now = ImportMapping::readHead(path_, 0); now.read && now.header != header_) {
        Messages::warning(QStringLiteral("As colunas de %1 mudaram desde que o arquivo foi aberto: abra-o de novo.")
                              .arg(QDir::toNativeSeparators(path_)));
        return;
    }
    Lista_Recusadas->clear();
    Lb_Resultado->clear();
    cancel_ = false;
    // From here until setRunning(false), the controls are disabled and Sair acts as Cancelar.
    setRunning(true);
    ClientImport::Callbacks callbacks;
    callbacks.refused = [this](int line, const QString &reason) {
        Lista_Recusadas->addItem(QStringLiteral("linha %1: %2").arg(line).arg(reason));
    };
    callbacks.checked = [this, checkOnly](const ClientImport::Report &checked) {
        if (checkOnly)
            return;
        // The writing starts over from the first row.
        Barra->setRange(0, std::max(1, checked.rows));
        Barra->setFormat(QStringLiteral("gravando: %v de %m linhas"));
        Barra->setValue(0);
    };
    callbacks.progress = [this](ClientImport::Phase phase, int rows) {
        Barra->setFormat(phase == ClientImport::Phase::Checking ? QStringLiteral("verificando: %v linhas")
                                                                 : QStringLiteral("gravando: %v de %m linhas"));
        // While checking, the maximum grows with the row count so the bar stays full-length. While
        // writing, it keeps the total set by the checked callback.
        Barra->setMaximum(phase == ClientImport::Phase::Checking ? std::max(Barra->maximum(), rows) : Barra->maximum());
        Barra->setValue(rows);
        // The cancel button is pressed between two groups of rows.
        QApplication::processEvents();
    };
    ClientImport::Options options;
    options.columns = columnFields();
    options.checkOnly = checkOnly;
    // cancel_ is set by BtSairClick or closeEvent, and only the events processed in the progress
    // callback can reach them.
    options.cancelled = [this] { return cancel_; };
    ClientImport::Report report;
    bool done = true;
    try {
        ClientStore store(company->centralDir());
        report = ClientImport::run(path_, store, ClientImport::companyOf(globalDir(), Session::values().CompanyCode), callbacks, kProgressEvery, options);
    } catch (const DbError &e) {
        done = false;
        Kernix::TrataErro(QStringLiteral("Erro ao importar os clientes: "), e.message());
    }
    // Controls are enabled again before any message, on success, on failure and on an exception
    // alike.
    setRunning(false);
    if (!done)
        return;
    // Any status other than Read, such as an unreadable file or a cancel, ends with the failure
    // text and no summary.
    if (report.status != ClientImport::Status::Read) {
        Lb_Resultado->setText(ImportTexts::failure(report, QDir::toNativeSeparators(path_)));
        Messages::warning(Lb_Resultado->text());
        return;
    }
    Barra->setValue(Barra->maximum());
    Lb_Resultado->setText(ImportTexts::summary(report, checkOnly));
    if (checkOnly) {
        Messages::information(Lb_Resultado->text());
        return;
    }
    // With nothing written there is no register to open, so only the summary is shown.
    if (report.imported == 0) {
        Messages::information(Lb_Resultado->text());
        return;
    }
    if (Messages::confirm(Lb_Resultado->text() + QStringLiteral("\r\nAbrir o cadastro de clientes nos clientes importados?"))
        == MsgAnswer::Yes)
        openRegisterOn(report.firstCode);
}

// This works only when the window sits in a QMdiSubWindow inside an MDI area; otherwise the
// register is not opened.
void TForImpCli::openRegisterOn(int code)
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *area = frame ? frame->mdiArea() : nullptr;
    if (!area)
        return;
    if (TForCli *clients = openClientRegister(area))
        clients->showClient(code);
}

// Grade_Colunas is disabled along with the buttons, so the matches cannot change during a run. A
// 0..0 range shows a busy bar, and if no callback set a range, 0..1 ends that afterwards.
void TForImpCli::setRunning(bool on)
{
    running_ = on;
    for (QWidget *w : std::initializer_list<QWidget *>{BtArquivo, BtUsarMapa, BtSalvarMapa, BtVerificar, BtImportar, Grade_Colunas})
        w->setEnabled(!on);
    BtSair->setText(on ? QStringLiteral("&Cancelar") : QStringLiteral("&Sair"));
    if (on) {
        Barra->setRange(0, 0);
        Barra->setValue(0);
    } else if (Barra->maximum() == 0) {
        Barra->setRange(0, 1);
    }
}

// The same button cancels a running import or closes the idle window.
void TForImpCli::BtSairClick()
{
    if (running_) {
        cancel_ = true;
        return;
    }
    MdiChild::close(this);
}

void TForImpCli::closeEvent(QCloseEvent *event)
{
    // The import still runs inside this window: it is told to stop and the
    // window stays until it has rolled back and said so.
    if (running_) {
        cancel_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Keys arriving while the focus is outside this window go on through hook_.passOn. Escape clicks
// BtSair, so it cancels during a run and closes the window otherwise.
bool TForImpCli::filterKey(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return hook_.passOn(event);
    if (event->key() == Qt::Key_Escape) {
        BtSair->click();
        return true;
    }
    return false;
}
