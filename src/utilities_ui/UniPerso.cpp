/*
 * The appearance settings: the operator's desktop background (none, solid colour, gradient or
 * image), a desktop theme with its wallpaper, icons and sounds, and the company's report logo.
 * FormActivate() loads the preferences from TbOpr and the logo from TbEmp into the controls once
 * after a show or an activation while loadPending_ is set, and keeps the controls' state in
 * loaded_. Ok and Aplicar call save(), which writes the logo first, checks the operator record for
 * an edit conflict and writes only the preference fields that differ from loaded_, then calls the
 * handler set with setAppliedHandler(). Keys reach filterKey() through the hook.
 */
#include "utilities_ui/UniPerso.h"

#include "core/FileDialogs.h"
#include "core/Messages.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "ui/Colours.h"
#include "ui/MdiChild.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The handler is shared by every instance, and setAppliedHandler() replaces it.
std::function<void()> g_applied;

// The fill kinds as tpf_opr keeps them, in the order of the radio group.
const char *const kKindStored[] = {"Nenhum", "Cor sólida", "Degradê", "Imagem"};

// The list's entry equal to text, else fallback.
void choose(QComboBox *box, const QString &text, const QString &fallback)
{
    // When neither text is in the list, findText() returns -1 and the box is left with no entry
    // selected.
    const int at = box->findText(text.trimmed());
    box->setCurrentIndex(at >= 0 ? at : box->findText(fallback));
}

QColor colourOr(const QString &text, const QColor &fallback)
{
    // Blank text takes the fallback without parsing, and so does text that does not give a valid
    // colour.
    const QColor colour = text.trimmed().isEmpty() ? QColor() : Kernix::StrToColor(text);
    return colour.isValid() ? colour : fallback;
}

QString flag(bool on) { return on ? QStringLiteral("S") : QStringLiteral("N"); }

} // namespace

TForPerso::TForPerso(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForPerso"));
    setWindowTitle(QStringLiteral("Aparência"));
    auto *layout = new QVBoxLayout(this);
    Paginas = new QTabWidget(this);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    layout->addWidget(Paginas);

    buildPreview();

    Paginas->addTab(buildThemePage(), QStringLiteral("Temas para Área de Trabalho"));
    Paginas->addTab(buildWallpaperPage(), QStringLiteral("Papel de Parede"));
    Paginas->addTab(buildLogoPage(), QStringLiteral("Logotipo para Relatórios"));
    connect(Paginas, &QTabWidget::currentChanged, this, &TForPerso::movePreview);
    movePreview(0);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button2 = new QPushButton(QStringLiteral("&Ok"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button4 = new QPushButton(QStringLiteral("&Aplicar"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button3 = new QPushButton(QStringLiteral("&Sair"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton *b : {Button2, Button4, Button3}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(Button2, &QPushButton::clicked, this, [this] {
        // Ok closes only when the save succeeds; Aplicar saves and keeps the window open.
        if (save())
            MdiChild::close(this);
    });
    connect(Button4, &QPushButton::clicked, this, [this] { save(); });
    connect(Button3, &QPushButton::clicked, this, [this] { MdiChild::close(this); });
    hook_.follow(this, [this](QKeyEvent *event) { return filterKey(event); });
}

TForPerso::~TForPerso()
{
    // The operator's record is let go when it is the operator's own.
    if (TTabPadroes *global = TTabPadroes::instance(); global && OperatorService::findSessionOperator())
        RecordLocking::clearStamp(global->TbOpr);
}

void TForPerso::setAppliedHandler(const std::function<void()> &handler) { g_applied = handler; }

void TForPerso::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading waits for the first show or activation. FormActivate() clears loadPending_, so it
    // runs again only after save() sets it on a reload.
    if (loadPending_)
        FormActivate();
}

void TForPerso::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && loadPending_)
        FormActivate();
}

void TForPerso::FormActivate()
{
    loadPending_ = false;
    OperatorService::Preferences p;
    TTabPadroes *global = TTabPadroes::instance();
    // Without the global tables or the operator, p stays default-built and every control below
    // gets its fallback.
    if (global && OperatorService::findSessionOperator()) {
        global->TbOpr.refresh();
        OperatorService::findSessionOperator();
        RecordLocking::clearStamp(global->TbOpr);
        p = OperatorService::preferences(global->TbOpr);
    }
    int kindIndex = 0;
    // There is no break and no match is required, so an unknown stored kind gives index 0,
    // "Nenhum".
    for (int i = 0; i < 4; ++i)
        if (p.wallpaper.trimmed() == QString::fromUtf8(kKindStored[i]))
            kindIndex = i;
    Cor_Solida->setColour(colourOr(p.solidColour, QColor(0, 0, 255)));
    choose(Estilo_Solido, p.solidStyle, QStringLiteral("Sólido"));
    Cor_Inicio_Degrade->setColour(colourOr(p.gradientStart, QColor(0, 0, 255)));
    Cor_Fim_Degrade->setColour(colourOr(p.gradientEnd, Qt::black));
    choose(Estilo_Degrade, p.gradientStyle, QStringLiteral("Vertical"));
    // ownImage_ keeps the operator's own image, so that unchecking the theme wallpaper can bring
    // it back.
    ownImage_ = p.image;
    Arquivo_Imagem->setText(p.image);
    choose(Estilo_Imagem, p.imageStyle, QStringLiteral("Lado a Lado"));

    loading_ = true;
    Fl_Temas->clear();
    const QDir folder(Theme::folder());
    // Only *.tat files are listed, sorted by name without regard to case. Each item keeps the
    // file's full path in Qt::UserRole.
    for (const QString &name : folder.entryList({QStringLiteral("*.tat")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(name, Fl_Temas);
        item->setData(Qt::UserRole, folder.absoluteFilePath(name));
    }
    const Theme theme(p.theme);
    Fl_Temas->setCurrentRow(-1);
    Fl_Temas->clearSelection();
    // The stored theme is matched by file, not by name, and only when its file exists. With no
    // match nothing is selected, chosenTheme() is empty and the theme boxes below stay unchecked.
    for (int i = 0; theme.exists() && i < Fl_Temas->count(); ++i)
        if (QFileInfo(Fl_Temas->item(i)->data(Qt::UserRole).toString()) == QFileInfo(theme.path()))
            Fl_Temas->setCurrentRow(i);
    loading_ = false;
    const bool themed = chosenTheme().size() > 0;
    Cb_Papel->setChecked(themed && p.themeWallpaper == QLatin1String("S"));
    Cb_Icones->setChecked(themed && p.themeIcons == QLatin1String("S"));
    Cb_Sons->setChecked(themed && p.themeSounds == QLatin1String("S"));
    Cb_Tema->setChecked(themed);
    enableThemeGroups();

    logoBytes_.clear();
    logoChanged_ = false;
    Logo->clear();
    Ed_Logo->clear();
    const SessionValues &session = Session::values();
    // The logo is read only with a company open. Bytes that do not decode to an image leave the
    // label empty but stay in logoBytes_.
    if (global && !session.CompanyDir.isEmpty()) {
        Table &companies = global->TbEmp;
        companies.setIndexFieldNames(QStringLiteral("cod_emp"));
        if (companies.locate(QStringLiteral("cod_emp"), {session.CompanyCode}))
            logoBytes_ = companies.value(QStringLiteral("imag_emp")).toByteArray();
        QPixmap picture;
        if (!logoBytes_.isEmpty() && picture.loadFromData(logoBytes_))
            Logo->setPixmap(picture.scaled(Logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    setKind(kindIndex);
    refreshIcons();
    // loaded_ records what the controls show, not the raw record. For example, a stored theme
    // whose file is missing comes out as an empty theme in loaded_; if the operator leaves it
    // alone, save() finds no difference and the stored name stays.
    loaded_ = fromControls();
}

void TForPerso::enableThemeGroups()
{
    Gb_Temas->setEnabled(Cb_Tema->isChecked());
    // The "use" group needs both the theme checkbox and a selected row.
    Gb_Utilizar->setEnabled(Cb_Tema->isChecked() && !chosenTheme().isEmpty());
}

QString TForPerso::chosenTheme() const
{
    const QListWidgetItem *item = Fl_Temas->currentItem();
    // A current item counts only while selected, because clearing the selection can leave a
    // current item that is not selected.
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void TForPerso::setKind(int kind)
{
    // The kind is both the radio button's id and the stack's page index, in the order of
    // kKindStored.
    if (QAbstractButton *b = Estilo_Papel->button(kind))
        b->setChecked(true);
    Propriedades->setCurrentIndex(kind);
    refreshBackground();
}

// checkedId() is -1 when no button is checked; that counts as kind 0.
int TForPerso::kind() const { return std::max(0, Estilo_Papel->checkedId()); }

void TForPerso::Cb_TemaClick()
{
    // Without theme files, the checkbox is forced back off and nothing else changes.
    if (Fl_Temas->count() == 0) {
        Cb_Tema->setChecked(false);
        return;
    }
    enableThemeGroups();
    // Checking the theme switches the background to an image (3); unchecking it switches to none
    // (0).
    setKind(Cb_Tema->isChecked() ? 3 : 0);
    refreshIcons();
}

void TForPerso::Fl_TemasClick()
{
    Gb_Utilizar->setEnabled(true);
    // Choosing a theme fills in its wallpaper and the "Ampliado" style, and turns on wallpaper,
    // icons and sounds.
    Arquivo_Imagem->setText(Theme(chosenTheme()).wallpaper());
    choose(Estilo_Imagem, QStringLiteral("Ampliado"), QString());
    for (QCheckBox *b : {Cb_Papel, Cb_Icones, Cb_Sons})
        b->setChecked(true);
    setKind(3);
    refreshIcons();
}

void TForPerso::Cb_PapelClick()
{
    if (Fl_Temas->count() == 0)
        return;
    // Unchecking the theme wallpaper brings back the operator's own image.
    Arquivo_Imagem->setText(Cb_Papel->isChecked() ? Theme(chosenTheme()).wallpaper() : ownImage_);
    refreshBackground();
}

void TForPerso::browseImage(QLineEdit *target)
{
    const QString exeDir = Session::values().ExeDir;
    const QString bitmaps = Theme::folder();
    // The dialog starts in the theme folder when that is a directory, otherwise in the program's
    // directory, and offers only .bmp files.
    const QString file = FileDialogs::openFileName(this, QStringLiteral("Abrir imagem"), QFileInfo(bitmaps).isDir() ? bitmaps : exeDir,
                                                   QStringLiteral("Bitmaps (*.bmp)"));
    if (file.isEmpty())
        return;
    target->setText(file);
    // A file for the logo goes to setLogoFile(); any other file becomes the operator's own image.
    if (target == Ed_Logo) {
        setLogoFile(file);
    } else {
        ownImage_ = file;
        refreshBackground();
    }
}

void TForPerso::setLogoFile(const QString &file)
{
    QFile in(file);
    QPixmap picture;
    // A file that cannot be read or decoded leaves the previous logo, its bytes and logoChanged_
    // unchanged.
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = in.readAll();
    if (!picture.loadFromData(bytes))
        return;
    Ed_Logo->setText(file);
    logoBytes_ = bytes;
    logoChanged_ = true;
    Logo->setPixmap(picture.scaled(Logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

OperatorService::Preferences TForPerso::fromControls() const
{
    // Starting from loaded_ keeps any field this page does not set at its loaded value.
    OperatorService::Preferences p = loaded_;
    p.wallpaper = QString::fromUtf8(kKindStored[kind()]);
    p.solidColour = Kernix::ColorToStr(Cor_Solida->colour());
    p.gradientStart = Kernix::ColorToStr(Cor_Inicio_Degrade->colour());
    p.gradientEnd = Kernix::ColorToStr(Cor_Fim_Degrade->colour());
    p.solidStyle = Estilo_Solido->currentText();
    p.gradientStyle = Estilo_Degrade->currentText();
    p.imageStyle = Estilo_Imagem->currentText();
    p.image = Arquivo_Imagem->text();
    const QString theme = chosenTheme();
    // The theme flags are updated only with a theme chosen; otherwise only the theme name is
    // cleared and the flags keep their loaded values.
    if (Cb_Tema->isChecked() && !theme.isEmpty()) {
        p.theme = Theme::storedName(theme);
        p.themeWallpaper = flag(Cb_Papel->isChecked());
        p.themeIcons = flag(Cb_Icones->isChecked());
        p.themeSounds = flag(Cb_Sons->isChecked());
    } else {
        p.theme.clear();
    }
    return p;
}

bool TForPerso::saveLogo()
{
    // Only a logo the operator chose is written, and only into an open company.
    const SessionValues &session = Session::values();
    TTabPadroes *global = TTabPadroes::instance();
    // Nothing to write counts as success. A missing company row or a failed edit returns false and
    // stops save().
    if (!logoChanged_ || session.CompanyDir.isEmpty() || !global)
        return true;
    Table &companies = global->TbEmp;
    companies.setIndexFieldNames(QStringLiteral("cod_emp"));
    if (!companies.locate(QStringLiteral("cod_emp"), {session.CompanyCode}))
        return false;
    try {
        companies.edit();
        // edit() can fail to enter Edit state without throwing.
        if (companies.state() != Table::State::Edit)
            return false;
        companies.setValue(QStringLiteral("imag_emp"), logoBytes_);
        companies.post();
        logoChanged_ = false;
        return true;
    } catch (const DbError &) {
        // After a DbError, a pending edit is cancelled so the table is not left in Edit state.
        if (companies.state() == Table::State::Edit)
            companies.cancel();
        return false;
    }
}

bool TForPerso::save()
{
    // The logo is written before the preferences, so a later failure leaves the new logo stored
    // and logoChanged_ cleared.
    if (!saveLogo())
        return false;
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return false;
    global->TbOpr.refresh();
    if (!OperatorService::findSessionOperator()) {
        Messages::plain(QStringLiteral("Operador não encontrado!"));
        return false;
    }
    switch (RecordLocking::editConflict(global->TbOpr, RecordLocking::ConflictMode::Change)) {
    case RecordLocking::Conflict::Reload:
        global->TbOpr.refresh();
        // After a reload, loadPending_ makes the next show or activation refill the controls from
        // the record. Returning false keeps Ok from closing the window.
        loadPending_ = true;
        refreshBackground();
        return false;
    case RecordLocking::Conflict::Cancel:
        return false;
    case RecordLocking::Conflict::Proceed:
        break;
    }
    // Only what the operator changed here is written: a value this computer
    // could not show (a theme file it lacks) stays as it was.
    const OperatorService::Preferences now = fromControls();
    const OperatorService::Preferences before = loaded_;
    // The lambda runs against the operator's current record. It walks the twelve text fields
    // through member pointers and copies only those that changed here; for example, if only the
    // solid colour changed, only solidColour is written.
    const bool written = OperatorService::updatePreferences(
        [&](OperatorService::Preferences &p) {
            using Field = QString OperatorService::Preferences::*;
            for (Field f : {&OperatorService::Preferences::wallpaper, &OperatorService::Preferences::solidColour,
                            &OperatorService::Preferences::solidStyle, &OperatorService::Preferences::gradientStart,
                            &OperatorService::Preferences::gradientEnd, &OperatorService::Preferences::gradientStyle,
                            &OperatorService::Preferences::image, &OperatorService::Preferences::imageStyle,
                            &OperatorService::Preferences::theme, &OperatorService::Preferences::themeWallpaper,
                            &OperatorService::Preferences::themeIcons, &OperatorService::Preferences::themeSounds})
                if (now.*f != before.*f)
                    p.*f = now.*f;
        },
        QStringLiteral("Operador não encontrado!"));
    if (!written)
        return false;
    // Later saves compare against what was just written.
    loaded_ = now;
    if (g_applied)
        g_applied();
    return true;
}

bool TForPerso::filterKey(QKeyEvent *event)
{
    // Keys typed in a dialog opened over the window (colour, file, message)
    // are the dialog's: Enter there must not save and close this window.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && !modal->isAncestorOf(this))
        return false;
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Tab, Return and Enter all act as Ok. Return or Enter in the image box refreshes the
        // preview first, and a path typed into the logo box is loaded as the logo when it names a
        // file.
        if (QApplication::focusWidget() == Arquivo_Imagem && key != Qt::Key_Tab)
            refreshBackground();
        if (QApplication::focusWidget() == Ed_Logo && QFileInfo(Ed_Logo->text()).isFile())
            setLogoFile(Ed_Logo->text());
        Button2->click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Esc acts as Sair and closes without saving.
        Button3->click();
        return true;
    }
    // Other keys go on unchanged to the next handler.
    return hook_.passOn(event);
}
