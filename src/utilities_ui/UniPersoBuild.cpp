// The appearance window's pages and the previews it paints: the background
// and the tool bar as the main window would show them.
#include "utilities_ui/UniPerso.h"

#include "ui/Background.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The background as the main window would paint it with the chosen look.
class BackgroundPreview : public QWidget
{
public:
    using QWidget::QWidget;
    // The look that paintEvent turns into a brush; refreshBackground replaces it and then calls
    // update(), so a change shows on the next paint.
    Background::Look look;

protected:
    // The palette's Dark brush is painted first, so it is the ground whenever Background::brush
    // returns Qt::NoBrush and stays visible wherever the look's brush paints nothing.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().brush(QPalette::Dark));
        const QBrush brush = Background::brush(look, size());
        if (brush.style() != Qt::NoBrush)
            p.fillRect(rect(), brush);
    }
};

namespace {

// The fill kinds as the radio group shows them.
const char *const kKindCaptions[] = {"Nenhum", "Cor Sólida", "Degradê", "Imagem"};
// Captions only: listBox adds them in this order, so a combo's current index is the entry's
// position in its array.
const char *const kPatterns[] = {"Sólido", "Transparente", "Horizontal", "Vertical", "Diagonal Esquerda", "Diagonal Direita", "Cruz", "Cruz Diagonal"};
const char *const kGradients[] = {"Horizontal", "Vertical", "Quadrado", "Elipse", "Superior Esquerdo", "Superior Direito", "Inferior Esquerdo", "Inferior Direito"};
const char *const kPlacements[] = {"Lado a Lado", "Ampliado", "Nenhum", "Centralizado"};
// Object names of the sample buttons, kept in this order in sampleButtons; refreshIcons drops the
// first character to get the theme icon name (for example "pForCli" gives "ForCli") and uses the
// position for Theme::builtInButton.
const char *const kSamples[] = {"pForCli", "pForFor", "pForVendas", "pForEmp", "pForCalc", "pForPer", "pForBac", "pForOpr"};

// N is deduced from the array, so every entry is added with no separate count; the object name is
// read as Latin-1 and the captions as UTF-8, since the captions carry accented letters.
template <size_t N>
QComboBox *listBox(const char *name, const char *const (&items)[N], QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const char *item : items)
        box->addItem(QString::fromUtf8(item));
    return box;
}

} // namespace

// The group box is made without a parent; movePreview later places it into whichever of the first
// two pages is shown.
void TForPerso::buildPreview()
{
    Gb_Preview = new QGroupBox(QStringLiteral("Pré-Visualização"));
    Gb_Preview->setObjectName(QStringLiteral("Gb_Preview"));
    auto *previewLayout = new QVBoxLayout(Gb_Preview);
    Preview = new BackgroundPreview(Gb_Preview);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setMinimumSize(320, 150);
    // The sample bar is a child of Preview and sits in no layout, so it is placed by hand at (4,
    // 4) and drawn over the painted background; it is disabled so the samples cannot be clicked.
    auto *sampleBar = new QToolBar(Preview);
    sampleBar->setIconSize(QSize(32, 32));
    sampleBar->setEnabled(false);
    sampleBar->move(4, 4);
    for (const char *name : kSamples) {
        auto *b = new QToolButton(sampleBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(39, 38);
        b->setIconSize(QSize(32, 32));
        sampleBar->addWidget(b);
        sampleButtons << b;
    }
    // With no layout to size it, adjustSize makes the bar just wide enough for the eight sample
    // buttons.
    sampleBar->adjustSize();
    previewLayout->addWidget(Preview);
}

QWidget *TForPerso::buildThemePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("PgTemas"));
    auto *layout = new QVBoxLayout(page);
    Cb_Tema = new QCheckBox(QStringLiteral("Utilizar tema para a área de trabalho"), page);
    Cb_Tema->setObjectName(QStringLiteral("Cb_Tema"));
    layout->addWidget(Cb_Tema);
    auto *row = new QHBoxLayout;
    Gb_Temas = new QGroupBox(QStringLiteral("Temas disponíveis"), page);
    auto *themes = new QVBoxLayout(Gb_Temas);
    Fl_Temas = new QListWidget(Gb_Temas);
    Fl_Temas->setObjectName(QStringLiteral("Fl_Temas"));
    themes->addWidget(Fl_Temas);
    Gb_Utilizar = new QGroupBox(QStringLiteral("Utilizar"), page);
    auto *use = new QVBoxLayout(Gb_Utilizar);
    Cb_Papel = new QCheckBox(QStringLiteral("Papel de Parede"), Gb_Utilizar);
    Cb_Papel->setObjectName(QStringLiteral("Cb_Papel"));
    Cb_Icones = new QCheckBox(QStringLiteral("Ícones"), Gb_Utilizar);
    Cb_Icones->setObjectName(QStringLiteral("Cb_Icones"));
    Cb_Sons = new QCheckBox(QStringLiteral("Sons"), Gb_Utilizar);
    Cb_Sons->setObjectName(QStringLiteral("Cb_Sons"));
    for (QCheckBox *b : {Cb_Papel, Cb_Icones, Cb_Sons})
        use->addWidget(b);
    use->addStretch();
    row->addWidget(Gb_Temas, 1);
    row->addWidget(Gb_Utilizar);
    layout->addLayout(row);
    // clicked, not toggled, so only the operator's click runs the handler and a setChecked made
    // while loading does not.
    connect(Cb_Tema, &QCheckBox::clicked, this, &TForPerso::Cb_TemaClick);
    connect(Fl_Temas, &QListWidget::itemClicked, this, &TForPerso::Fl_TemasClick);
    // A theme chosen with the arrow keys is chosen as with the mouse.
    connect(Fl_Temas, &QListWidget::itemSelectionChanged, this, [this] {
        if (!loading_ && !chosenTheme().isEmpty())
            Fl_TemasClick();
    });
    connect(Cb_Papel, &QCheckBox::clicked, this, &TForPerso::Cb_PapelClick);
    // With no themes listed there is no theme to take icons from, so the samples are left as they
    // are.
    connect(Cb_Icones, &QCheckBox::clicked, this, [this] {
        if (Fl_Temas->count() > 0)
            refreshIcons();
    });
    return page;
}

QWidget *TForPerso::buildWallpaperPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("PgPapel"));
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    auto *kinds = new QGroupBox(QStringLiteral("Estilo"), page);
    auto *kindsLayout = new QVBoxLayout(kinds);
    // The group is owned by the window, not by a widget; each radio's id is its position in
    // kKindCaptions, and idClicked passes that id to setKind.
    Estilo_Papel = new QButtonGroup(this);
    Estilo_Papel->setObjectName(QStringLiteral("Estilo_Papel"));
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QString::fromUtf8(kKindCaptions[i]), kinds);
        Estilo_Papel->addButton(radio, i);
        kindsLayout->addWidget(radio);
    }
    row->addWidget(kinds);

    // The property pages are added in the same order as the kinds (none, solid, gradient, image),
    // so a page's index equals its radio's id.
    Propriedades = new QStackedWidget(page);
    Propriedades->setObjectName(QStringLiteral("Propriedades"));
    auto *none = new QLabel(QStringLiteral("Nenhum papel de parede"));
    none->setAlignment(Qt::AlignCenter);
    Propriedades->addWidget(none);

    auto *solid = new QWidget;
    auto *solidForm = new QFormLayout(solid);
    Estilo_Solido = listBox("Estilo_Solido", kPatterns, solid);
    Cor_Solida = new ColourBox(QStringLiteral("Cor do Fundo"), solid);
    Cor_Solida->setObjectName(QStringLiteral("Cor_Solida"));
    solidForm->addRow(QStringLiteral("Estilo"), Estilo_Solido);
    solidForm->addRow(QString(), Cor_Solida);
    Propriedades->addWidget(solid);

    auto *gradient = new QWidget;
    auto *gradientForm = new QFormLayout(gradient);
    Estilo_Degrade = listBox("Estilo_Degrade", kGradients, gradient);
    Cor_Inicio_Degrade = new ColourBox(QStringLiteral("Cor Inicial"), gradient);
    Cor_Inicio_Degrade->setObjectName(QStringLiteral("Cor_Inicio_Degrade"));
    Cor_Fim_Degrade = new ColourBox(QStringLiteral("Cor Final"), gradient);
    Cor_Fim_Degrade->setObjectName(QStringLiteral("Cor_Fim_Degrade"));
    gradientForm->addRow(QStringLiteral("Estilo"), Estilo_Degrade);
    gradientForm->addRow(QString(), Cor_Inicio_Degrade);
    gradientForm->addRow(QString(), Cor_Fim_Degrade);
    Propriedades->addWidget(gradient);

    auto *image = new QWidget;
    auto *imageForm = new QFormLayout(image);
    Estilo_Imagem = listBox("Estilo_Imagem", kPlacements, image);
    Arquivo_Imagem = new QLineEdit(image);
    Arquivo_Imagem->setObjectName(QStringLiteral("Arquivo_Imagem"));
    auto *browse = new QPushButton(QStringLiteral("..."), image);
    browse->setObjectName(QStringLiteral("Bt_Imagem"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(Arquivo_Imagem, 1);
    fileRow->addWidget(browse);
    imageForm->addRow(QStringLiteral("Estilo"), Estilo_Imagem);
    imageForm->addRow(QStringLiteral("Arquivo"), fileRow);
    Propriedades->addWidget(image);
    row->addWidget(Propriedades, 1);
    layout->addLayout(row);

    connect(Estilo_Papel, &QButtonGroup::idClicked, this, [this](int id) { setKind(id); });
    for (QComboBox *box : {Estilo_Solido, Estilo_Degrade, Estilo_Imagem})
        connect(box, &QComboBox::currentIndexChanged, this, &TForPerso::refreshBackground);
    // ColourBox calls changed only when it is set, so a colour set on these boxes before this loop
    // repaints nothing.
    for (ColourBox *box : {Cor_Solida, Cor_Inicio_Degrade, Cor_Fim_Degrade})
        box->changed = [this] { refreshBackground(); };
    // The preview repaints only when Return is pressed, not on each keystroke.
    connect(Arquivo_Imagem, &QLineEdit::returnPressed, this, &TForPerso::refreshBackground);
    // textEdited fires only for the operator's typing, not for setText, so ownImage_ keeps the
    // operator's own image and not a path written into the field by code.
    connect(Arquivo_Imagem, &QLineEdit::textEdited, this, [this](const QString &text) { ownImage_ = text; });
    connect(browse, &QPushButton::clicked, this, [this] { browseImage(Arquivo_Imagem); });
    return page;
}

QWidget *TForPerso::buildLogoPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("PgLogo"));
    auto *form = new QFormLayout(page);
    Logo = new QLabel(page);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setFixedSize(240, 120);
    Logo->setFrameShape(QFrame::StyledPanel);
    Logo->setAlignment(Qt::AlignCenter);
    form->addRow(QStringLiteral("Imagem"), Logo);
    Ed_Logo = new QLineEdit(page);
    Ed_Logo->setObjectName(QStringLiteral("Ed_Logo"));
    auto *browse = new QPushButton(QStringLiteral("..."), page);
    browse->setObjectName(QStringLiteral("Bt_Logo"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(Ed_Logo, 1);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("Arquivo "), fileRow);
    // Each keystroke is checked, but only a text that names an existing file loads the logo;
    // partial paths typed on the way are ignored.
    connect(Ed_Logo, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (QFileInfo(text).isFile())
            setLogoFile(text);
    });
    connect(browse, &QPushButton::clicked, this, [this] { browseImage(Ed_Logo); });
    return page;
}

// Only pages 0 and 1 (themes and wallpaper) host the preview; for any later page it stays where it
// was.
void TForPerso::movePreview(int page)
{
    if (page > 1)
        return;
    QWidget *host = Paginas->widget(page);
    // Already on this page: adding it again would put it into the layout twice.
    if (Gb_Preview->parentWidget() == host)
        return;
    Gb_Preview->setParent(host);
    // The cast relies on both host pages being built with a QVBoxLayout; setParent has already
    // taken the group out of the other page.
    static_cast<QBoxLayout *>(host->layout())->addWidget(Gb_Preview, 1);
    // A widget given a new parent is hidden, so it is shown again.
    Gb_Preview->show();
}

void TForPerso::refreshBackground()
{
    // The look comes from the controls as they stand, not from the saved settings, so the preview
    // follows unsaved edits.
    OperatorService::Preferences p = fromControls();
    Preview->look = Background::Look::fromOperator(p);
    Preview->update();
}

void TForPerso::refreshIcons()
{
    // Icons come from the theme only when both the theme and the icon boxes are checked; otherwise
    // every file is empty and each button takes the built-in picture for its position.
    const bool themed = Cb_Icones->isChecked() && Cb_Tema->isChecked();
    const Theme theme(chosenTheme());
    for (int i = 0; i < sampleButtons.size(); ++i) {
        QToolButton *b = sampleButtons[i];
        const QString file = themed ? theme.file(QStringLiteral("Icones"), b->objectName().mid(1)) : QString();
        // The sample bar is disabled; its pictures show as the main window's do.
        const QPixmap pixmap = (file.isEmpty() ? Theme::builtInButton(i) : QIcon(file)).pixmap(32, 32);
        QIcon shown(pixmap);
        // The same pixmap is set for the disabled state so the disabled bar shows it in colour
        // rather than greyed out.
        shown.addPixmap(pixmap, QIcon::Disabled);
        b->setIcon(shown);
        // Records the theme file shown on the button, empty when the built-in picture is used.
        b->setProperty("themeIcon", file);
    }
}
