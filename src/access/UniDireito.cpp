/*
 * A dialog in which a second operator's name and password release, for one action, a right that
 * the logged-in operator's level lacks. DireitoOverride::release runs it modally and reports
 * whether AccessGrant::check granted the position and module given at construction. Each time the
 * dialog is shown, it refills the operator names and installs a key hook. Every way of closing it
 * passes through done, which releases that hook.
 */
#include "access/UniDireito.h"

#include "access/PasswordForm.h"
#include "core/AccessGrant.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/UniTabPadroes.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForDireito::TForDireito(int position, const QString &module, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), position_(position), module_(module)
{
    setObjectName(QStringLiteral("ForDireito"));
    setWindowTitle(QStringLiteral("Liberação de Acesso"));
    const PasswordForm::Fields form = PasswordForm::build(this, QStringLiteral("&Cancela"));
    Ed_Nome = form.name;
    Ed_senha = form.password;
    BtSen1 = form.ok;
    BtSen2 = form.other;
    connect(BtSen1, &QPushButton::clicked, this, &TForDireito::BtSen1Click);
    connect(BtSen2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForDireito::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TForDireito::FormActivate()
{
    // The hook is installed on each show and released in done, so it is active only while the
    // dialog is up.
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    Ed_Nome->clear();
    Ed_senha->clear();
    if (!TTabPadroes::instance())
        return;
    const OperatorService::OperatorList list = OperatorService::operatorList(false);
    Ed_Nome->addItems(list.names);
    Ed_Nome->setCurrentIndex(list.selected);
    // A missing session operator only brings up a message; the dialog stays usable.
    if (!OperatorService::findSessionOperator())
        Messages::plain(QStringLiteral("Não foi possível encontrar o operador atual!"));
    Ed_senha->setFocus();
}

bool TForDireito::filterKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab) {
        // Tab is sent on as an Enter press. Escape clicks the cancel button, so the dialog still
        // closes through done.
        KeyHook::sendEnter();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        BtSen2->click();
        return true;
    }
    return false;
}

void TForDireito::BtSen1Click()
{
    switch (AccessGrant::check(Ed_Nome->currentText(), Ed_senha->text(), position_, module_)) {
    case AccessGrant::Result::WrongPassword:
        Messages::plain(QStringLiteral("Senha Inválida!"));
        // A wrong password clears only the password field so the operator can try again;
        // NotAllowed leaves both fields as they were typed.
        Ed_senha->clear();
        Ed_senha->setFocus();
        return;
    case AccessGrant::Result::NotAllowed:
        Messages::plain(QStringLiteral("Acesso não permitido para este nível de senha!"));
        return;
    case AccessGrant::Result::Granted:
        // Set before accept, so that release() can read it once exec returns.
        granted_ = true;
        accept();
        return;
    }
}

void TForDireito::done(int result)
{
    hook_.release();
    QDialog::done(result);
}

bool DireitoOverride::release(int position, const QString &module)
{
    // A new dialog is built on the stack for each call, so granted_ always starts false.
    TForDireito window(position, module, QApplication::activeWindow());
    window.exec();
    return window.granted();
}
