/*
 * Decides whether a login may go ahead and, if it does, takes the operator's presence and fills
 * the session. accept calls refusal before the password check and again after taking the presence.
 * It also checks the password against a failure counter, holds the presence record in TbOprLog,
 * fills the session values and restores the operator's working company. A DbError thrown before
 * the company step makes accept return CompanyFailed.
 */
#include "app/Login.h"

#include "app/SessionMarker.h"
#include "core/BackupMarker.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"

// The checks run in a fixed order: the backup marker first, then the web and product-update
// markers. Only the message of the first one found is returned, so only one refusal is ever
// reported.
QString Login::refusal()
{
    const QString tabelas = PathCase::resolve(Session::values().ProgramDir, QStringLiteral("Tabelas"));
    // The backup marker of a run that was killed is nobody's: the restore it
    // may have left half-done is completed or undone, then the marker goes.
    if (BackupMarker::blocks(tabelas, Session::values().ProgramDir))
        return QStringLiteral("Arquivos Padrões em processo de Backup! Acesso negado.");
    const std::pair<const char *, const char *> markers[] = {
        {"Web.Ctr", "Arquivos em processo de envio para web! Acesso negado."},
        {"AtualProd.Ctr", "Arquivos em processo de Atualização de Produtos! Acesso negado."},
    };
    for (const auto &[file, message] : markers)
        if (BackupMarker::present(tabelas, QString::fromLatin1(file)))
            return QString::fromUtf8(message);
    return {};
}

Login::Outcome Login::accept(const QString &operatorName, const QString &typedPassword)
{
    TTabPadroes *global = TTabPadroes::instance();
    SessionValues &session = Session::values();
    if (!global)
        return Outcome::CompanyFailed;
    Table &companies = global->TbEmp;
    Table &operators = global->TbOpr;

    try {
        // A code of 0 means the session has no company yet, and the company table is left where it
        // is.
        if (session.CompanyCode != 0) {
            companies.setIndexFieldNames(QStringLiteral("cod_emp"));
            companies.locate(QStringLiteral("cod_emp"), {session.CompanyCode});
        }
        const QString refused = refusal();
        if (!refused.isEmpty()) {
            Messages::information(refused);
            return Outcome::Refused;
        }

        if (!OperatorService::checkPassword(operatorName, typedPassword)) {
            Messages::information(QStringLiteral("A senha digitada está incorreta! Acesso negado."));
            ++attempts_;
            // attempts_ starts at 1, so the third wrong password (1→2, 2→3, 3→4) passes 3. That
            // ends the login after the session marker is removed.
            if (attempts_ > 3) {
                SessionMarker::remove();
                return Outcome::TooManyFailures;
            }
            return Outcome::WrongPassword;
        }

        const int code = int(operators.asInt(QStringLiteral("cod_opr")));
        if (!OperatorService::takePresence(global->TbOprLog, code)) {
            Messages::information(QStringLiteral("Operador já está logado! Acesso negado."));
            return Outcome::AlreadyLoggedIn;
        }
        // A backup that claimed its marker meanwhile either sees this
        // presence or is seen here.
        if (const QString late = refusal(); !late.isEmpty()) {
            // The presence just taken is given back, so the refused operator leaves no lock in
            // TbOprLog.
            OperatorService::givePresence(global->TbOprLog, code);
            Messages::information(late);
            return Outcome::Refused;
        }

        OperatorService::fillSession();
        session.CompanyDir.clear();
        session.CentralDir.clear();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao efetuar login."), e.message());
        return Outcome::CompanyFailed;
    }

    if (!WorkingCompany::RestoreOperatorCompany()) {
        // A new installation has no company yet: refusing the login there
        // would leave nobody able to register the first one.
        companies.refresh();
        // When the company table is empty the login still goes through. When any company is
        // registered, the failed restore stops it.
        if (!companies.isEmpty())
            return Outcome::CompanyFailed;
    }
    return Outcome::Entered;
}
