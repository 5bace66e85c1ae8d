#pragma once

#include "labels/LabelModel.h"
#include "labels/LabelModelRules.h"
#include "ui/RegisterWindow.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class Table;

// "Cadastro de Etiquetas": the label models every company and workstation
// share, and the way to the label print with the current model.
class TForEtq : public RegisterWindow
{
    Q_OBJECT
public:
    explicit TForEtq(QWidget *parent = nullptr);
    ~TForEtq() override;

    bool ready() const { return ready_; }
    QString box(const QString &name) const;
    void setBox(const QString &name, const QString &text);
    // The model the cursor stands on.
    LabelModel currentModel() const;

    // What "Im&primir" opens with this window's current model (the label
    // selection window registers itself here), answering the window shown;
    // without one the button only checks the right, the backup and the
    // models. The button stays pressed while the window shown stands.
    using PrintHandler = std::function<QWidget *(TForEtq *)>;
    static void setPrintHandler(PrintHandler handler);

    void BtEtq1Click(); // &Incluir
    void BtEtq2Click(); // &Alterar
    void BtEtq3Click(); // &Excluir
    void BtEtq4Click(); // Im&primir
    void BtEtq5Click(); // &Ok
    void BtEtq6Click(); // Locali&zar
    void BtEtq7Click(); // &Sair

protected:
    bool canLeaveFicha() override;
    void changeEvent(QEvent *event) override;

private:
    QLineEdit *edit(const char *name) const;
    void setEditing(bool on);
    void setBrowseButtons();
    void clearBoxes();
    void loadRecord();
    LabelModelForm readForm() const;
    void showForm(const LabelModelForm &form);
    // The rows of the chosen kind of model shown, the others hidden.
    void showKind();
    void showPageSize();
    // The sheet boxes from the preset chosen under "Modelo de folha".
    void fillFromPreset();
    static QString presetCaption(const SheetPreset &preset);
    void backToBrowse();
    void gravar();
    void focusBox(const QString &name);
    void keepPrintPressed();
    // One pass of the delete of the model named; true when the operator
    // chose to reload it and start again.
    bool deletePass(const QString &name);

    Table &models_;
    LabelModelRules rules_;
    bool ready_ = false;
    QString remembered_;
    QCheckBox *contact_ = nullptr;
    QComboBox *pitch_ = nullptr;
    QComboBox *kind_ = nullptr;   // "Texto" or "Folha"
    QComboBox *preset_ = nullptr; // the label sheets, after a blank "none"
    QComboBox *page_ = nullptr;
    QCheckBox *barcode_ = nullptr;
    struct KindRow
    {
        QWidget *label; // none for a check box
        QWidget *field;
        bool sheet; // shown for sheet models, else for text models
    };
    QList<KindRow> kindRows_;
    bool loading_ = false; // the boxes are being filled, not typed
    QPointer<QWidget> printWindow_; // the selection window "Im&primir" opened
};
