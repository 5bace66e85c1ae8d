#pragma once

#include "ui/KeyHook.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class Table;

// "Localizar" of the client register's complete-address column: "&Filtrar"
// (or Enter) leaves in the client table only the clients whose field holds
// the typed text anywhere; "&Limpar Filtro" brings every client back. The
// filter outlives the window until it is cleared, replaced or the register
// closes. The outcome is told in the main window's status bar.
class TForLocalizaCliente : public QDialog
{
    Q_OBJECT
public:
    TForLocalizaCliente(const QString &caption, const QString &field, Table &table, QWidget *parent = nullptr);
    ~TForLocalizaCliente() override;

    QLineEdit *Edit;
    QPushButton *Bt_Filtrar;
    QPushButton *Bt_Limpar;
    QPushButton *BtSair;

    void Bt_FiltrarClick();
    void Bt_LimparClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    bool filterKey(QKeyEvent *event);

    QString caption_;
    QString field_;
    Table &table_;
    KeyHookHold hook_;
};
