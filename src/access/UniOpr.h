#pragma once

#include "operators/OperatorRules.h"
#include "ui/RegisterWindow.h"

#include <functional>

class QLineEdit;
class Table;

// "Cadastro de Operadores": who may log in, with his password level.
class TForOpr : public RegisterWindow
{
    Q_OBJECT
public:
    explicit TForOpr(QWidget *parent = nullptr);
    ~TForOpr() override;

    QLineEdit *box(const QString &name) const;

    // Published handlers of the buttons.
    void BtOpr1Click();
    void BtOpr2Click();
    void BtOpr3Click();
    void BtOpr4Click();
    void BtOpr5Click();
    void BtOpr6Click();
    void BtOpr7Click();
    void BtOpr8Click();

signals:
    // "&Trocar": the change of operator is asked for.
    void switchRequested();
    // The logged-in operator saved himself: the session holds the new values.
    void sessionOperatorChanged(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    bool canLeaveFicha() override;

private:
    void FormActivate();
    void setEditing(bool on);
    void setActionButtons(bool browse);
    void clearBoxes();
    void loadRecord();
    OperatorForm readForm() const;
    void backToBrowse();
    void focusBox(const QString &name);
    bool passwordLeft();
    bool levelLeft();
    // A step of the window run so that a table failure is told, not thrown.
    void guarded(const std::function<void()> &step);

    Table &operators_;
    OperatorRules rules_;
    int changingCode_ = 0;
};
