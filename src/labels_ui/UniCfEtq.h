#pragma once

#include "labels/LabelModel.h"
#include "labels/LabelSelection.h"
#include "ui/KeyHook.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class LabelJob;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QRadioButton;
class QSpinBox;
class SheetJob;
class TForEtq;
class TForImpEtq;

// "Impressão de Etiquetas": the clients chosen by filters get labels of the
// model the models window stands on when the run starts, each run logged
// first.
class TForCfEtq : public QWidget
{
    Q_OBJECT
public:
    explicit TForCfEtq(TForEtq *models, QWidget *parent = nullptr);
    ~TForCfEtq() override;
    // The selection window of area: the one already open brought to the
    // front in its normal size, else a new one; it prints with the model
    // current in models.
    static TForCfEtq *openIn(QMdiArea *area, TForEtq *models);

    // The model a run or a test print uses: the one current in the models
    // window, read again from Tbetq so that a change saved elsewhere counts.
    // None (the user told why) when the models window is closed or has no
    // model, or the model is gone.
    std::optional<LabelModel> modelNow();

    // The boxes by object name ("Ed_Nome", "Ed_Dia1Aniv", ...).
    QLineEdit *edit(const QString &name) const;
    QCheckBox *check(const QString &name) const;
    QSpinBox *SpEd_1, *SpEd_2;
    QRadioButton *RbAlfabetica, *RbCodigo, *RbCep;
    QSpinBox *SpEd_Inicio, *SpEd_Copias; // "Iniciar na etiqueta", "Cópias"
    QPushButton *BtCfEtq1, *BtCfEtq2, *BtCfEtq3, *BtCfEtq4, *BtCfEtq5, *BtCfEtq6;
    QWidget *Gb_Inf;
    QLabel *Lb_Filtro1, *Lb_Filtro2;
    QLabel *Lb_Modelo; // the model the window prints with
    // Where a sheet model's run goes (shown for sheet models only): the
    // settings' print queue, a PDF file, or the preview.
    QWidget *Gb_Destino;
    QRadioButton *RbImpressora, *RbPdf, *RbVisualizar;
    QLabel *Lb_Fila; // the queue, or why there is none

    // The filters as the boxes hold them now.
    LabelSelection selection() const;
    bool running() const { return job_ != nullptr; }
    // The progress window of the run going on (null: none).
    TForImpEtq *progressWindow() const { return progress_; }
    // Skips the one-second wait before each page (a file has nothing to wait for).
    void setPageWait(bool on) { pageWait_ = on; }

    void Cb_SelCliClick();
    void BtCfEtq1Click(); // &Imprimir
    void BtCfEtq2Click(); // &Testar
    void BtCfEtq4Click(int tag); // &Visualizar (1), Imp. &Log (2)
    void BtCfEtq6Click(); // Lim&par
    // The window's keys while the focus is in it: Tab acts as Enter, Enter
    // in a box moves on (from a from-year box as its dates say), Up moves
    // back. true when the key was used.
    bool handleKey(QKeyEvent *event);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *addEdit(const char *name, int maxLength, bool upper);
    QLineEdit *dateBox(int group, int box) const;
    void dateLeft(int group, int box);
    void setRunning(bool on);
    void enterInFromYear(int group);
    void showFilters();
    void followModels(TForEtq *models);
    void showModel();
    // The sheet step of a run of model to the destination chosen (the PDF
    // asked for, the queue read); null when there is nowhere to go (told).
    std::unique_ptr<SheetJob> sheetStep(const LabelModel &model);
    void sheetDone(SheetJob &step);
    void showDestination(bool sheet);
    void activated();
    QMdiArea *area() const;

    QPointer<TForEtq> models_;
    LabelSelection::UserFilters filters_;
    QList<qint64> chosen_;
    LabelJob *job_ = nullptr;
    TForImpEtq *progress_ = nullptr;
    bool closeWhenDone_ = false;
    bool pageWait_ = true;
    bool checking_ = false;
    KeyHookHold hook_;
    bool followsArea_ = false;
    bool active_ = false;
};
