/*
 * Lets another operator take over the running session after a password check. The constructor
 * builds the form, connects its two buttons and the key hook, then FormCreate may refuse the
 * window and ask the program to end. Each show reinstalls the hook and refills the operator list.
 * On Ok, the new operator's presence record is taken on a spare cursor before anything changes.
 * Then the operator record gets the working company's number and the session is refilled; only
 * after that is the old presence given back and the main window's status and commands updated.
 */
#include "app/UniSen.h"

#include "access/PasswordForm.h"
#include "app/AppLifetime.h"
#include "app/UniPri.h"
#include "ui/MdiChild.h"
#include "core/BackupMarker.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "ui/Theme.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForSen::TForSen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForSen"));
    setWindowTitle(QStringLiteral("Operador"));
    const PasswordForm::Fields form = PasswordForm::build(this, QStringLiteral("&Sair"));
    Ed_Nome = form.name;
    Ed_senha = form.password;
    BtSen1 = form.ok;
    BtSen2 = form.other;
    connect(BtSen1, &QPushButton::clicked, this, &TForSen::BtSen1Click);
    connect(BtSen2, &QPushButton::clicked, this, &TForSen::BtSen2Click);
    hook_.follow(this, [this](QKeyEvent *key) { return filterKey(key); });
    FormCreate();
}

// The hook is released only here, although it is installed again at every show.
TForSen::~TForSen() { hook_.release(); }

void TForSen::FormCreate()
{
    TTabPadroes *global = TTabPadroes::instance();
    // Closed operator or company tables end the program with code 0. refused_ tells the caller not
    // to show the window.
    if (!global || !global->TbOpr.isOpen() || !global->TbEmp.isOpen()) {
        refused_ = true;
        AppLifetime::requestEnd(0);
        return;
    }
    const QString tabelas = PathCase::resolve(Session::values().ProgramDir, QStringLiteral("Tabelas"));
    // A running backup refuses with code 1 and hides the main window before asking for the end.
    if (BackupMarker::blocks(tabelas, Session::values().ProgramDir)) {
        Messages::plain(QStringLiteral("Atenção. Está sendo processado backup dos arquivos padrões. Acesso negado!"));
        refused_ = true;
        if (TForPri *main = TForPri::instance())
            main->hide();
        AppLifetime::requestEnd(1);
    }
}

void TForSen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormActivate();
}

void TForSen::FormActivate()
{
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    // When the session operator cannot be found, the list and fields are left as they were.
    if (!OperatorService::findSessionOperator()) {
        Messages::plain(QStringLiteral("Operador ") + Session::values().OperatorName + QStringLiteral(" não encontrado!"));
        return;
    }
    const QIcon icon = Theme::windowIcon(QStringLiteral("ForSen"));
    if (!icon.isNull())
        setWindowIcon(icon);
    // Clearing first keeps repeated shows from adding the names again.
    Ed_Nome->clear();
    Ed_senha->clear();
    const OperatorService::OperatorList list = OperatorService::operatorList(false);
    Ed_Nome->addItems(list.names);
    if (!OperatorService::findSessionOperator())
        Messages::plain(QStringLiteral("Não foi possível encontrar o operador atual!"));
    Ed_Nome->setCurrentIndex(list.selected);
    Ed_senha->setFocus();
}

bool TForSen::filterKey(QKeyEvent *event)
{
    // Tab is consumed and turned into Enter. Escape clicks Sair only when some active window has a
    // non-empty object name.
    if (event->key() == Qt::Key_Tab) {
        KeyHook::sendEnter();
        return true;
    }
    if (event->key() == Qt::Key_Escape && QApplication::activeWindow()
        && !QApplication::activeWindow()->objectName().isEmpty()) {
        BtSen2->click();
        return true;
    }
    return false;
}

void TForSen::BtSen1Click()
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return;
    Table &operators = global->TbOpr;
    SessionValues &s = Session::values();
    Table *held = OperatorService::heldPresence();
    Table *spare = OperatorService::sparePresence();
    const int previous = s.OperatorCode;
    bool taken = false;
    int code = 0;
    try {
        if (!OperatorService::checkPassword(Ed_Nome->currentText(), Ed_senha->text())) {
            Messages::plain(QStringLiteral("Senha Inválida!"));
            Ed_senha->clear();
            Ed_senha->setFocus();
            return;
        }
        // The code comes from the operators table's current record once the password check has
        // passed.
        code = int(operators.asInt(QStringLiteral("cod_opr")));
        // This copy holds one presence record: the new operator's is taken
        // on the spare cursor while the old one stays held, and the old one
        // goes back only when the change went through. The operator in
        // charge choosing himself keeps his record.
        if (code != previous) {
            if (!OperatorService::takePresence(*spare, code)) {
                Messages::information(QStringLiteral("Operador já está logado! Acesso negado."));
                Ed_senha->clear();
                Ed_Nome->setFocus();
                return;
            }
            taken = true;
        }

        RecordLocking::clearStamp(operators);
        operators.edit();
        bool ok = false;
        // The company number is the last three characters of the directory. A directory ending
        // "007" stores 7 and one ending "-12" stores 12. Letters or an empty directory store null.
        const int company = s.CompanyDir.right(3).toInt(&ok);
        operators.setValue(QStringLiteral("emp_opr"), s.CompanyDir.isEmpty() || !ok ? QVariant() : QVariant(qAbs(company)));
        operators.post();

        OperatorService::fillSession();
    } catch (const DbError &e) {
        // On a database error the edit is cancelled, and a presence taken on the spare cursor is
        // given back before the error is reported. The old operator's record stays held.
        if (operators.state() == Table::State::Edit)
            operators.cancel();
        if (taken) {
            try {
                OperatorService::givePresence(*spare, code);
            } catch (const DbError &) {
                // The record stays, let go: nobody holds it.
            }
        }
        Kernix::TrataErro(QStringLiteral("Não foi possível trocar o operador."), e.message());
        return;
    }
    if (taken) {
        try {
            OperatorService::givePresence(*held, previous);
        } catch (const DbError &) {
            // Let go already: a record nobody holds counts for nobody.
        }
    }
    emit finished();
    if (TForPri *main = TForPri::instance()) {
        // Status panel 2 shows the new operator's name.
        main->panel(2)->setText(s.OperatorName);
        // The entries follow the new operator's level (level 0 entries,
        // the working company's level).
        main->updateCompanyCommands();
    }
    MdiChild::close(this);
    operators.flush();
}

void TForSen::BtSen2Click()
{
    emit finished();
    MdiChild::close(this);
}
