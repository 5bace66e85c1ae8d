#pragma once

#include "companies/CompanyForm.h"
#include "companies/CompanyOptions.h"
#include "companies/CompanyRules.h"
#include "ui/RegisterWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class Table;
namespace CompanyBoxes {
struct Box;
}

// "Cadastro de Empresas": the companies of the installation, and the choice
// of the working company.
class TForEmp : public RegisterWindow
{
    Q_OBJECT
public:
    explicit TForEmp(QWidget *parent = nullptr);
    ~TForEmp() override;

    // The window's tables could be opened; without them it must not be shown.
    bool ready() const { return ready_; }
    QString box(const QString &name) const;
    void setBox(const QString &name, const QString &text);

    // Published handlers of the buttons.
    void BtEmp1Click();
    void BtEmp2Click();
    void BtEmp3Click();
    void BtEmp4Click();
    void BtEmp5Click();
    void BtEmp6Click();
    void BtEmp7Click();
    void BtEmp8Click();

    // Leaving the modality box while inserting.
    void cbTipoEmpresaExit();

protected:
    bool canLeaveFicha() override;

private:
    void buildFicha();
    void buildComplemento();
    QLineEdit *addBox(QWidget *page, const CompanyBoxes::Box &box);
    QLineEdit *edit(const CompanyBoxes::Box &box) const;
    // The box's check when it is left with Enter or Tab; false keeps the cursor there.
    bool leaveBox(const CompanyBoxes::Box &box);
    void setEditing(bool on);
    void setActionButtons(bool browse);
    void clearBoxes();
    void loadRecord();
    CompanyForm readForm() const;
    void backToBrowse();
    void afterWorkingCompanyChange(const CompanyOptions &before, const QString &oldType, int oldCentral,
                                   const CompanyForm &form);
    void closeOtherChildren();
    void focusBox(const QString &name);
    void applyTypeRules();

    Table &companies_;
    CompanyRules rules_;
    bool ready_ = false;
    bool loading_ = false;
    int changingCode_ = 0;
    CompanyOptions stored_ = CompanyOptions::forNewCompany();
    QPixmap logo_;
    QByteArray logoBytes_;
    QLabel *logoView_ = nullptr;
    QComboBox *type_ = nullptr;
    QComboBox *issqn_ = nullptr;
    QComboBox *ipi_ = nullptr;
    QComboBox *signer_ = nullptr;
    QCheckBox *codCli_ = nullptr;
    QPlainTextEdit *obs_ = nullptr;
    QWidget *complementoPage_ = nullptr;
};
