#pragma once

#include "ui/KeyHook.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class RegisterGrid;
class Table;

// "Pesquisa CEP": finds an address in the postal table by state, city and
// street, and transfers it into the client being typed in the client register.
class TForCep : public QWidget
{
    Q_OBJECT
public:
    explicit TForCep(QWidget *parent = nullptr);
    ~TForCep() override;

    // The postal table is open; without it the window must not be shown.
    bool ready() const { return ready_; }

    RegisterGrid *DBGrid1;
    QLineEdit *Ed_Uf;
    QLineEdit *Ed_Cidade;
    QLineEdit *Ed_End;
    QPushButton *BtCep1;
    QPushButton *BtCep2;

    // "&Transferir": into the first client register among the main window's
    // children, then the window closes whether or not anything was filled.
    void BtCep1Click();
    // Every time the window becomes the active child window.
    void FormActivate();
    // The first entry at or after the three search texts.
    void moveToNearest();

    // The texts the next window starts with (kept for the run only).
    struct Remembered
    {
        QString uf;
        QString city;
        QString street;
    };
    static Remembered &remembered();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterKey(QKeyEvent *event);

    Table *table_ = nullptr;
    bool ready_ = false;
    bool activationHooked_ = false;
    KeyHookHold hook_;
};
