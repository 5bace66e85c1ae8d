#pragma once

#include "clients/FieldTitles.h"
#include "clients/ImportMapping.h"
#include "ui/KeyHook.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "Importação de Clientes": a spreadsheet saved as CSV into the working
// company's client register, by the same rules as remetix-cli
// import-clients. The file's columns are matched to client fields (by name
// or title, ImportMapping), the person may change any match or leave a
// column out, and a mapping can be saved by name for the company or for all
// of them and chosen again (the command line's --map takes it too).
// "Verificar" checks every row without writing; "Importar" writes all the
// accepted rows or none, with a progress bar and a cancel button.
class TForImpCli : public QWidget
{
    Q_OBJECT
public:
    explicit TForImpCli(QWidget *parent = nullptr);
    ~TForImpCli() override;

    QLineEdit *Ed_Arquivo;
    QPushButton *BtArquivo;
    QLabel *Lb_Formato;
    QTableWidget *Grade_Arquivo;
    QTableWidget *Grade_Colunas; // per column of the file: its name and a list of the fields
    QComboBox *Cb_Mapa;
    QCheckBox *Ck_Todas;
    QPushButton *BtSalvarMapa;
    QPushButton *BtUsarMapa;
    QListWidget *Lista_Recusadas;
    QLabel *Lb_Resultado;
    QProgressBar *Barra;
    QPushButton *BtVerificar;
    QPushButton *BtImportar;
    QPushButton *BtSair;

    // The file chosen through the file dialog, then loaded.
    void BtArquivoClick();
    // Shows the file's format and first rows and matches its columns; false
    // (told) when it cannot be read.
    bool loadFile(const QString &path);
    void BtSalvarMapaClick();
    void BtUsarMapaClick();
    void BtVerificarClick();
    void BtImportarClick();
    void BtSairClick();

    // The field each column of the file fills now (empty: left out).
    QStringList columnFields() const;
    // The combo box of a column of the file.
    QComboBox *fieldBox(int column) const;
    bool running() const { return running_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applyMapping(const ImportMapping::Mapping *mapping);
    // A field chosen for one column is taken from any other column.
    void fieldChosen(int column);
    void fillMappingNames();
    void run(bool checkOnly);
    void setRunning(bool on);
    void openRegisterOn(int code);
    bool filterKey(QKeyEvent *event);

    KeyHookHold hook_;
    QString path_;
    QStringList header_;
    FieldTitles::Titles titles_;
    bool running_ = false;
    bool cancel_ = false;
};

// The clients' menu entry: the insert right of "CAD_CLI" and the backup
// marker first, then the window. Null when refused.
TForImpCli *openClientImport();
