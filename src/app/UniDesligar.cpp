/*
 * Shows the "Sair do Sistema" tool dialog with three radio choices. Ok first runs the backup
 * reminder, then turns the checked choice into a letter, marks the dialog confirmed and accepts
 * it. done() releases the key hook on every ending, and only after a confirmation runs Logout.
 * Cancel, Esc and the close box leave the choice at "N", which the main window's closeEvent treats
 * as a reason to stay open.
 */
#include "app/UniDesligar.h"

#include "app/Logout.h"
#include "app/UniPri.h"
#include "backup_ui/UniAvisoBackup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TForDesligar::TForDesligar(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ForDesligar"));
    setWindowTitle(QStringLiteral("Sair do Sistema"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("O que deseja fazer?"), this));
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("Rd_Desligar"));
    auto *groupLayout = new QVBoxLayout(group);
    Rd_Desligar = new QButtonGroup(this);
    const QStringList choices{QStringLiteral("&Sair do Sistema"), QStringLiteral("&Reiniciar o Computador"),
                              QStringLiteral("&Desligar o Computador")};
    for (int i = 0; i < choices.size(); ++i) {
        auto *radio = new QRadioButton(choices[i], group);
        // The button ids 0 to 2 follow the order of the letters table in BtOkClick.
        Rd_Desligar->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    for (QPushButton *b : {BtOk, BtCancelar}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BtOk, &QPushButton::clicked, this, &TForDesligar::BtOkClick);
    connect(BtCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TForDesligar::activate()
{
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
}

void TForDesligar::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first choice is checked again on every show, whatever was picked before.
    Rd_Desligar->button(0)->setChecked(true);
    Rd_Desligar->button(0)->setFocus();
    activate();
}

void TForDesligar::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activate();
}

bool TForDesligar::filterKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    // Tab acts as Ok rather than moving focus, while the arrow keys still reach the radio buttons.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BtOk->click();
        return true;
    case Qt::Key_Escape:
        // Esc only cancels when the active window has an object name; otherwise the key is passed
        // on.
        if (QApplication::activeWindow() && !QApplication::activeWindow()->objectName().isEmpty()) {
            BtCancelar->click();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TForDesligar::BtOkClick()
{
    // An old backup of the working company is reminded before the choice is
    // taken; "&Backup agora" runs the main window's backup command.
    BackupReminder::remindIfDue(this, [] {
        if (TForPri *main = TForPri::instance(); main && main->action(QStringLiteral("BacArq")))
            main->action(QStringLiteral("BacArq"))->trigger();
    });
    static const char *const letters[] = {"S", "R", "D"};
    const int index = Rd_Desligar->checkedId();
    // With no button checked, checkedId is -1: the dialog stays open and the choice stays "N".
    if (index < 0 || index > 2)
        return;
    choice_ = QString::fromLatin1(letters[index]);
    confirmed_ = true;
    accept();
}

void TForDesligar::done(int result)
{
    // The hook is released on every ending. Logout runs only when BtOkClick set confirmed_.
    hook_.release();
    if (confirmed_)
        Logout::run();
    QDialog::done(result);
}
