/*
 * Shows the dialog for a previous session that left its marker behind, with the marker's start
 * time in the text. Ok maps the checked choice onto the session's IntegrityCheckMode, which
 * TForApr reads after the login. done() releases the key hook and asks the program to end whenever
 * accepted_ is false. The dialog's key filter lets the arrow keys and Tab through and swallows
 * other typed characters.
 */
#include "app/UniLiberar.h"

#include "app/AppLifetime.h"
#include "app/SessionMarker.h"
#include "core/Session.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TForLiberar::TForLiberar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ForLiberar"));
    setWindowTitle(QStringLiteral("Sistema não encerrado corretamente"));
    // The dialog deletes itself after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(520);
    auto *layout = new QVBoxLayout(this);

    auto *title = new QLabel(QStringLiteral("ATENÇÃO:"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: #c00000;"));
    layout->addWidget(title);

    lb_encerrado = new QLabel(QStringLiteral("O sistema não foi encerrado corretamente na sessão iniciada em ")
                                  + SessionMarker::startTime(), this);
    lb_encerrado->setObjectName(QStringLiteral("lb_encerrado"));
    lb_encerrado->setWordWrap(true);
    layout->addWidget(lb_encerrado);

    for (const QString &text : {QStringLiteral("Caso isto aconteça com freqüência, verifique se seu equipamento está em condições "
                                               "adequadas de uso (instalação do Windows,  rede local, rede elétrica) e "
                                               "certifique-se de encerrar o sistema pela opção Arquivos / Sair."),
                                QStringLiteral("É recomendável que se faça uma verificação de integridade dos arquivos do sistema. "
                                               "Para isto, feche todos os aplicativos que estejam em execução e peça para todos "
                                               "os usuários que estejam no sistema abandoná-lo.")}) {
        auto *label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    auto *group = new QGroupBox(QStringLiteral("O que deseja fazer?"), this);
    group->setObjectName(QStringLiteral("Rd_Liberar"));
    auto *groupLayout = new QVBoxLayout(group);
    Rd_Liberar = new QButtonGroup(this);
    const QStringList choices{QStringLiteral("&Verificar arquivos e Entrar "), QStringLiteral("Verificar arquivos e &Abandonar"),
                              QStringLiteral("&Entrar sem verificar arquivos"), QStringLiteral("&Encerrar execução")};
    // The button ids 0 to 3 follow the choices' order and are the cases of BtOkClick's switch.
    for (int i = 0; i < choices.size(); ++i) {
        auto *radio = new QRadioButton(choices[i], group);
        Rd_Liberar->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    layout->addWidget(group);

    BtOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtOk->setAutoDefault(false);
    layout->addWidget(BtOk, 0, Qt::AlignRight);
    connect(BtOk, &QPushButton::clicked, this, &TForLiberar::BtOkClick);
}

void TForLiberar::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first choice, verify and enter, is preselected on every show.
    Rd_Liberar->button(0)->setChecked(true);
    Rd_Liberar->button(0)->setFocus();
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
}

bool TForLiberar::filterKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter runs Ok. The final value of accepted_ is the one BtOkClick sets.
        accepted_ = true;
        BtOk->click();
        return true;
    case Qt::Key_Escape:
        // Esc leaves accepted_ false, so done() asks the program to end.
        reject();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Navigation keys pass through, so the radio group can still be moved with the keyboard.
        return false;
    default:
        // Typed characters would reach the radio buttons' mnemonics.
        return !event->text().isEmpty();
    }
}

void TForLiberar::BtOkClick()
{
    accepted_ = true;
    SessionValues &session = Session::values();
    switch (Rd_Liberar->checkedId()) {
    case 0:
        // Choice 0 sets 1 (check, then enter), choice 1 sets 2 (check, then leave), and choice 2
        // sets 0 (enter without checking).
        session.IntegrityCheckMode = 1;
        break;
    case 1:
        session.IntegrityCheckMode = 2;
        break;
    case 2:
        session.IntegrityCheckMode = 0;
        break;
    // Choice 3 ("&Encerrar execução"), or no checked button, leaves the mode unchanged and
    // accepted_ false. accept() still closes the dialog, and done() then requests the end.
    default:
        accepted_ = false;
        break;
    }
    accept();
}

void TForLiberar::done(int result)
{
    hook_.release();
    // A single exit point covers Esc, the close box and the fourth choice.
    if (!accepted_)
        AppLifetime::requestEnd(0);
    QDialog::done(result);
}
