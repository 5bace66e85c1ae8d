#pragma once

#include "backup/BackupJob.h"
#include "ui/KeyHook.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;

// "Backup de Dados": copies the global tables or companies into an archive
// (page "Geração") and puts them back (page "Restauração"). Modal. The
// copying itself is BackupJob's; this window chooses, asks and tells.
class TForBac : public QDialog
{
    Q_OBJECT
public:
    // setup: data root, program folder, operator, working company and the
    // data modules to close around the copies; configFile keeps [Backup] Caminho.
    TForBac(const BackupJob::Setup &setup, const QString &configFile, QWidget *parent = nullptr);
    ~TForBac() override;

    // "Bkp" + DD + "-" + MM + ".mbk" in folder.
    static QString defaultFileName(const QString &folder, const QDate &today);
    int busyState() const { return busy_; }

    QTabWidget *Paginas;
    QLineEdit *SaveEdit;
    QPushButton *BtProcurar;
    QLineEdit *Ed_Titulo;
    QPushButton *BtGerar;
    QPushButton *BtSair;
    QLineEdit *OpenEdit;
    QPushButton *BtAbrir;
    QLineEdit *Ed_Titulo1;
    QPushButton *BtRestaurar;
    QPushButton *BtSair1;
    QListWidget *Lb_Conteudo;
    QProgressBar *Gauge;
    QLabel *LbProgresso;

    void BtGerarClick();
    void BtRestaurarClick();
    void SaveEditEnter();
    void OpenEditEnter();
    void BtProcurarClick();
    void BtAbrirClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void fillContents();
    void pageChanged(int page);
    void describeBackup();
    QStringList selectedLines() const;
    void showStep(const QString &text, int percent);
    void endCommand();
    bool askToCancel();
    bool filterKey(QKeyEvent *event);

    BackupJob::Setup setup_;
    QString configFile_;
    int busy_ = 0;
    int backupVersion_ = 0;
    QString described_;     // the file the list, title and version were read from
    QString describedDate_; // its date, "dd/mm/yyyy" (empty when it has none)
    BackupJob *running_ = nullptr;
    KeyHookHold hook_;
};
