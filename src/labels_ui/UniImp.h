#pragma once

#include "ui/KeyHook.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QTabWidget;

// "Configuração de Impressão em Modo Texto": the text printer's settings of
// this workstation ("Impressoras.ini") or of the operator.
class TForImp : public QWidget
{
    Q_OBJECT
public:
    explicit TForImp(QWidget *parent = nullptr);

    // The suggestions of the two lists (both take typed text too): the
    // parallel devices found and "LPT1".."LPT3"; the print queues known.
    static QStringList portSuggestions();
    static QStringList addressSuggestions();

    QTabWidget *Pagina;
    QComboBox *Cb_Imp;
    QComboBox *Cb_Porta;
    QComboBox *Cb_Enderecos;
    QCheckBox *Cb_Spool;
    QCheckBox *Cb_Vei;
    QCheckBox *Cb_ConImp;
    QCheckBox *cb_caracter;
    QComboBox *Cb_PortasCheque;
    // The calibration of label sheets on the printer named by the address
    // (else the port), in mm: it follows the printer as it is changed.
    QDoubleSpinBox *Ed_CalX;
    QDoubleSpinBox *Ed_CalY;
    QPushButton *BtImp1;
    QPushButton *BtImp2;

    void BtImp1Click();
    // Keys while the focus is in the window: Tab acts as Enter; Enter moves
    // to the next control (from the spool box to the "Cheques" page's port
    // list). true when the key was used.
    bool handleKey(QKeyEvent *event);

private:
    void load();
    QString offsetPrinter() const;
    void loadOffset();

    KeyHookHold hook_;
};
