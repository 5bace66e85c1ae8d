#pragma once

#include "core/OperatorService.h"
#include "ui/KeyHook.h"

#include <QPushButton>
#include <QColorDialog>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class BackgroundPreview;

// A button that shows a colour and lets the user pick another.
class ColourBox : public QPushButton
{
public:
    ColourBox(const QString &caption, QWidget *parent) : QPushButton(parent), caption_(caption)
    {
        setText(caption);
        connect(this, &QPushButton::clicked, this, [this] {
            const QColor chosen = QColorDialog::getColor(colour_, this, caption_);
            if (chosen.isValid())
                setColour(chosen);
        });
    }
    QColor colour() const { return colour_; }
    void setColour(const QColor &colour)
    {
        colour_ = colour;
        QPixmap swatch(16, 16);
        swatch.fill(colour);
        setIcon(QIcon(swatch));
        if (changed)
            changed();
    }
    std::function<void()> changed;

private:
    QString caption_;
    QColor colour_;
};


// "Aparência": the operator's background, theme (wallpaper, icons and
// sounds) and the working company's logo for reports.
class TForPerso : public QWidget
{
    Q_OBJECT
public:
    explicit TForPerso(QWidget *parent = nullptr);
    ~TForPerso() override;

    // Runs after every save: the main window applies background and tool bar.
    static void setAppliedHandler(const std::function<void()> &handler);

    QTabWidget *Paginas;
    QCheckBox *Cb_Tema;
    QGroupBox *Gb_Temas;
    QListWidget *Fl_Temas;
    QGroupBox *Gb_Utilizar;
    QCheckBox *Cb_Papel;
    QCheckBox *Cb_Icones;
    QCheckBox *Cb_Sons;
    QGroupBox *Gb_Preview;
    BackgroundPreview *Preview;
    QList<QToolButton *> sampleButtons;
    QButtonGroup *Estilo_Papel;
    QStackedWidget *Propriedades;
    QComboBox *Estilo_Solido;
    ColourBox *Cor_Solida;
    QComboBox *Estilo_Degrade;
    ColourBox *Cor_Inicio_Degrade;
    ColourBox *Cor_Fim_Degrade;
    QComboBox *Estilo_Imagem;
    QLineEdit *Arquivo_Imagem;
    QLabel *Logo;
    QLineEdit *Ed_Logo;
    QPushButton *Button2; // "&Ok"
    QPushButton *Button4; // "&Aplicar"
    QPushButton *Button3; // "&Sair"

    // Loads the operator's settings (first activation, or after a reload).
    void FormActivate();
    // The operator fields as the controls stand.
    OperatorService::Preferences fromControls() const;
    // The full path of the chosen theme file; empty when none is selected.
    QString chosenTheme() const;
    // Kind index of Estilo_Papel: 0 none, 1 solid, 2 gradient, 3 image.
    void setKind(int kind);
    int kind() const;
    // Loads a picture file into Logo (marking the logo changed).
    void setLogoFile(const QString &file);
    // Saves; false when stopped.
    bool save();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // UniPersoBuild.cpp: the pages and the previews.
    void buildPreview();
    QWidget *buildThemePage();
    QWidget *buildWallpaperPage();
    QWidget *buildLogoPage();
    void Cb_TemaClick();
    void Fl_TemasClick();
    void Cb_PapelClick();
    void refreshBackground();
    void refreshIcons();
    void enableThemeGroups();
    void browseImage(QLineEdit *target);
    void movePreview(int page);
    bool saveLogo();
    bool filterKey(QKeyEvent *event);

    bool loadPending_ = true;
    bool loading_ = false; // the load selects the stored theme: no choice of the operator
    bool logoChanged_ = false;
    QByteArray logoBytes_;
    QString ownImage_; // the image chosen before any theme wallpaper
    OperatorService::Preferences loaded_;
    KeyHookHold hook_;
};
