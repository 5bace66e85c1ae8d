#pragma once

#include "ui/KeyHook.h"

#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;

// "Exportação de Dados Formato CSV": the working company's clients to a
// delimited file, with the fields and the order the operator picks.
class TForExp : public QWidget
{
    Q_OBJECT
public:
    explicit TForExp(QWidget *parent = nullptr);
    ~TForExp() override;

    QComboBox *Cb_Origem;
    QComboBox *Cb_Del;
    QListWidget *Lb_Disp;
    QListWidget *Lb_Selec;
    QPushButton *BtVai;
    QPushButton *BtVaiTodos;
    QPushButton *BtVemTodos;
    QPushButton *BtVem;
    QPushButton *BtExp1;
    QPushButton *BtExp2;

    // Every time the window becomes the active child window.
    void FormActivate();
    void Cb_OrigemChange();
    void BtVaiClick();
    void BtVemClick();
    void BtVaiTodosClick();
    void BtVemTodosClick();
    void BtExp1Click();
    void BtExp2Click();
    bool exporting() const { return exporting_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool filterKey(QKeyEvent *event);

    KeyHookHold hook_;
    bool activationHooked_ = false;
    bool exporting_ = false;
    bool cancel_ = false;
};
