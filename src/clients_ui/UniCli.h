#pragma once

#include "clients/ClientRules.h"
#include "storage/Table.h"
#include "ui/RegisterWindow.h"

#include <QVariantMap>

struct PostalEntry;

class QComboBox;
class QLabel;
namespace ClientBoxes {
struct Box;
}

// "Cadastro de Clientes": the clients of the working company's register.
class TForCli : public RegisterWindow
{
    Q_OBJECT
public:
    explicit TForCli(QWidget *parent = nullptr);
    ~TForCli() override;

    // The window's tables could be opened; without them it must not be shown.
    bool ready() const { return ready_; }
    // The text a control shows (a check box: "S" or "N"), and typing it.
    QString box(const QString &name) const;
    void setBox(const QString &name, const QString &text);
    QWidget *control(const QString &name) const;
    QWidget *complementoPage() const { return complementoPage_; }
    bool automaticCodes() const { return setting_.automaticCodes; }
    // Puts a postal entry into the address boxes, only while a client is
    // being inserted or changed on "Ficha"; false when nothing was filled.
    bool takeAddress(const PostalEntry &entry);
    // "Tabela" on the client (an import's first one, say), the table read
    // afresh; false while a client is being edited or when it is not there.
    bool showClient(int code);

    // Published handlers.
    void BtCli1Click();
    void BtCli2Click();
    void BtCli3Click();
    void BtCli4Click();
    void BtCli5Click();
    void BtCli6Click();
    void BtCli7Click();
    // Every time the window becomes the active child window.
    void FormActivate();

protected:
    bool canLeaveFicha() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void readCompany();
    void build();
    QWidget *addControl(QWidget *page, const ClientBoxes::Box &box);
    bool leaveBox(const ClientBoxes::Box &box);
    // The address of the postal code typed, from the postal table.
    void lookUpCep();
    void boxEntered(const ClientBoxes::Box &box);
    // Enter on the last box of a page: on to the next shown page, or "&Ok".
    bool leaveLastBox(QWidget *from);
    void setEditing(bool on);
    void setActionButtons();
    void clearForm();
    void newClientDefaults();
    void loadRecord();
    // The "Complemento" boxes from the client's TbCli2 row.
    void loadComplement(int code);
    void showValue(const ClientBoxes::Box &box, const QVariant &value);
    ClientRules::Form readForm() const;
    void focusBox(const QString &name);
    void showRefusal(const QString &box);
    void backToBrowse();
    // Change: the edited client's stored values again, claimed; false when gone.
    bool reloadEdited();
    void fillCountries();
    void applyTitles();
    void pageChanged(int index);

    Table &clients_;
    Table streets_; // TbCep, the street table of the postal codes, when the installation has one
    ClientRules rules_;
    ClientRules::Setting setting_;
    QString companyState_;
    bool ready_ = false;
    bool loading_ = false;
    bool saving_ = false;
    bool indexMenuFilled_ = false;
    bool activationHooked_ = false;
    int editing_ = 0;        // the client being changed or deleted
    QVariantMap loaded_;     // its stored values when the change began
    QString savedOrder_;
    QWidget *complementoPage_ = nullptr;
    QLabel *birthLabel_ = nullptr;
    int memoEnter_ = -1; // where the memo's cursor stands after a first Enter
};
