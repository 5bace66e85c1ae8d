/*
 * Implements the operator register's permission checks, validations and writes over TbOpr. The
 * may* checks read the level and code of the session's operator. Each write (insert, change,
 * remove) first takes the TbOpr semaphore, then opens a FileTransaction in which the duplicate
 * name, the next code and the last level-0 operator are checked again before writing and
 * committing. Any DbError is reported through Kernix::TrataErro and turns into Cancelled or false.
 * After a successful write the caller's Table is refreshed. claim and releaseClaim stamp and clear
 * ass_opr with the session's operator code.
 */
#include "operators/OperatorRules.h"

#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "operators/FileTransaction.h"
#include "storage/DbError.h"
#include "storage/Table.h"

#include <QDate>

namespace {

const QString kTable = QStringLiteral("TbOpr");
const QString kCode = QStringLiteral("cod_opr");

// The new operator inherits these from the template operator.
const char *const kTemplateFields[] = {"lpt_opr", "c10_opr", "c12_opr", "c20_opr", "tpf_opr", "csl_opr", "esl_opr",
                                       "cid_opr", "cfd_opr", "esd_opr", "ima_opr", "eim_opr", "frs_opr", "bot_opr"};

// The TbOpr semaphore for the scope of an operation.
class Semaphore
{
public:
    // The lock is tried once, at construction; held_ keeps the result so the destructor releases
    // only a lock it obtained, and callers test the object and give up when it is false.
    Semaphore() : held_(RecordLocking::lock({kTable})) {}
    ~Semaphore()
    {
        if (held_)
            RecordLocking::unlock({kTable});
    }
    explicit operator bool() const { return held_; }

private:
    bool held_;
};

// Names are stored through this, so " ana " and "ANA" are the same operator; that is why nameTaken
// only trims the stored column before comparing.
QString cleanName(const QString &name) { return name.trimmed().toUpper(); }

// A blank box gives a null QVariant, stored as no date; any other text is parsed as dd/MM/yyyy.
QVariant birthValue(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
}

// Another operator than except named name, inside t.
bool nameTaken(FileTransaction &t, const QString &name, int except)
{
    // insert passes 0 as except; codes are handed out from 1 upward (ifnull(max, 0) + 1), so then
    // no operator is excluded.
    return !t.rows(QStringLiteral("SELECT 1 FROM %1 WHERE trim(%2) = ? AND %3 <> ? LIMIT 1")
                       .arg(t.table(), t.col(QStringLiteral("nom_opr")), t.col(kCode)),
                   {cleanName(name), except})
                .isEmpty();
}

// Whether an operator of level 0 other than code remains, inside t.
bool otherSupervisor(FileTransaction &t, int code)
{
    // Existence is all that matters here, so LIMIT 1 stops at the first match.
    return !t.rows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = 0 AND %3 <> ? LIMIT 1")
                       .arg(t.table(), t.col(QStringLiteral("niv_opr")), t.col(kCode)),
                   {code})
                .isEmpty();
}

} // namespace

OperatorRules::OperatorRules(TTabPadroes &global) : g_(global) {}

bool OperatorRules::mayInsert()
{
    // Only level 0 may add operators.
    if (Session::values().OperatorLevel == 0)
        return true;
    Messages::plain(QStringLiteral("Acesso não permitido!"));
    return false;
}

bool OperatorRules::mayChange(int code)
{
    const SessionValues &s = Session::values();
    // Level 0 may change anyone; any other level may change only its own record.
    if (s.OperatorLevel == 0 || code == s.OperatorCode)
        return true;
    Messages::warning(QStringLiteral("Acesso não autorizado!"));
    return false;
}

bool OperatorRules::mayDelete()
{
    if (Session::values().OperatorLevel == 0)
        return true;
    Messages::plain(QStringLiteral("Acesso não autorizado!"));
    return false;
}

bool OperatorRules::nameFree(const QString &name, int except)
{
    try {
        // The transaction is only read from and never committed here.
        FileTransaction t(g_.tabelasDir(), kTable);
        if (!nameTaken(t, name, except))
            return true;
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao consultar operadores: "), e.message());
        return false;
    }
    Messages::plain(QStringLiteral("Operador já cadastrado!"));
    return false;
}

// An empty result means accepted. For example, "abc" gives "Nível inválido!", "0" is accepted
// without looking at TbNiv, and "3" is accepted only when TbNiv has cod_niv 3.
QString OperatorRules::levelRefusal(const QString &text)
{
    bool ok = false;
    const int level = text.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Nível inválido!");
    if (level == 0)
        return {};
    Table levels;
    levels.setDirectory(g_.tabelasDir());
    levels.setTableName(QStringLiteral("TbNiv"));
    levels.open();
    return levels.locate(QStringLiteral("cod_niv"), {level}) ? QString() : QStringLiteral("Nível não cadastrado!");
}

bool OperatorRules::levelAccepted(const QString &text)
{
    const QString refusal = levelRefusal(text);
    if (refusal.isEmpty())
        return true;
    Messages::plain(refusal);
    return false;
}

OperatorRules::Outcome OperatorRules::validate(const OperatorForm &f)
{
    // An empty text shows no message. The box name goes back so the form can put the cursor there.
    const auto refuse = [](const QString &text, const char *box) {
        if (!text.isEmpty())
            Messages::plain(text);
        return Outcome{Outcome::Refused, QString::fromLatin1(box)};
    };
    // The checks run in this order and the first failure wins. For example, a blank name and a
    // blank password together point at Ed_Nome.
    if (f.level.trimmed().isEmpty())
        return refuse(QStringLiteral("Campo Obrigatório!"), "Ed_Nivel");
    // The password is not trimmed, so a password of spaces counts as given.
    if (f.name.trimmed().isEmpty() || f.password.isEmpty())
        return refuse(QStringLiteral("Dados incompletos!"), f.name.trimmed().isEmpty() ? "Ed_Nome" : "Ed_Senha");
    if (!f.birth.isEmpty() && !Kernix::TestaData(f.birth))
        return refuse({}, "Ed_Nascimento");
    const QString level = levelRefusal(f.level);
    if (!level.isEmpty())
        return refuse(level, "Ed_Nivel");
    return {Outcome::Written, {}};
}

OperatorRules::Outcome OperatorRules::insert(const OperatorForm &f, Table &operators)
{
    // The template values are read before the semaphore, from the first record after a refresh. An
    // empty table gives a null value for each inherited field.
    QList<std::pair<QString, QVariant>> inherited;
    operators.refresh();
    operators.first();
    for (const char *field : kTemplateFields)
        inherited.append({QString::fromLatin1(field), operators.isEmpty() ? QVariant() : operators.value(QString::fromLatin1(field))});

    // The semaphore is held across the whole transaction, so two computers cannot both read the
    // same max and write the same code.
    const Semaphore semaphore;
    if (!semaphore)
        return {Outcome::Cancelled, {}};
    int code = 0;
    try {
        // Another computer may have taken the name or the next code since
        // the boxes were checked: both are decided here, with the write.
        FileTransaction t(g_.tabelasDir(), kTable);
        if (nameTaken(t, f.name, 0)) {
            Messages::plain(QStringLiteral("Operador já cadastrado!"));
            return {Outcome::Refused, QStringLiteral("Ed_Nome")};
        }
        // For example, codes 1, 2 and 5 give 6, and an empty table gives 1.
        code = t.scalar(QStringLiteral("SELECT ifnull(max(%1), 0) + 1 FROM %2").arg(t.col(kCode), t.table())).toInt();
        QList<std::pair<QString, QVariant>> values{
            {kCode, code},
            {QStringLiteral("nom_opr"), cleanName(f.name)},
            {QStringLiteral("sen_opr"), OperatorService::storedPassword(f.password)},
            {QStringLiteral("emp_opr"), 0},
            {QStringLiteral("niv_opr"), f.level.trimmed().toInt()},
            {QStringLiteral("ldn_opr"), 1},
            {QStringLiteral("lds_opr"), 1},
            {QStringLiteral("dep_opr"), f.department},
            {QStringLiteral("fon_opr"), f.phone},
            {QStringLiteral("lan_opr"), QStringLiteral("N")},
            {QStringLiteral("nas_opr"), birthValue(f.birth)},
            {QStringLiteral("ass_opr"), 0},
        };
        // The inherited fields are appended after the record's own fields; their names do not
        // overlap.
        values.append(inherited);
        t.insert(values);
        t.commit();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao incluir operador: "), e.message());
        return {Outcome::Cancelled, {}};
    }
    // The refresh lets the caller's table show the new record; the returned code lets it locate
    // that record.
    operators.refresh();
    return {Outcome::Written, {}, code};
}

OperatorRules::Outcome OperatorRules::change(const OperatorForm &f, int code, Table &operators)
{
    operators.refresh();
    // The record is found in the caller's table first, so that editConflict judges this operator's
    // record.
    if (!operators.locate(kCode, {code})) {
        Messages::plain(QStringLiteral("Não foi possível localizar o operador que estava sendo alterado!"));
        return {Outcome::Cancelled, {}};
    }
    // Reloaded tells the caller to reload the form from the record. Cancel ends without a message
    // from here.
    switch (RecordLocking::editConflict(operators, RecordLocking::ConflictMode::Change)) {
    case RecordLocking::Conflict::Proceed:
        break;
    case RecordLocking::Conflict::Reload:
        return {Outcome::Reloaded, {}};
    case RecordLocking::Conflict::Cancel:
        return {Outcome::Cancelled, {}};
    }
    const int level = f.level.trimmed().toInt();
    const QString stored = OperatorService::storedPassword(f.password);
    const Semaphore semaphore;
    if (!semaphore)
        return {Outcome::Cancelled, {}};
    try {
        FileTransaction t(g_.tabelasDir(), kTable);
        // The stored level is read again inside the transaction, since the last-supervisor rule
        // depends on the current level and not on the form.
        const QList<QVariantList> row = t.rows(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 = ?")
                                                   .arg(t.col(QStringLiteral("niv_opr")), t.table(), t.col(kCode)),
                                               {code});
        if (row.isEmpty()) {
            Messages::plain(QStringLiteral("Não foi possível localizar o operador que estava sendo alterado!"));
            return {Outcome::Cancelled, {}};
        }
        if (nameTaken(t, f.name, code)) {
            Messages::plain(QStringLiteral("Operador já cadastrado!"));
            return {Outcome::Refused, QStringLiteral("Ed_Nome")};
        }
        // Someone must always be able to add operators.
        if (row[0][1].toInt() == 0 && level != 0 && !otherSupervisor(t, code)) {
            Messages::plain(QString::fromUtf8(OperatorTexts::lastSupervisorLevel));
            return {Outcome::Refused, QStringLiteral("Ed_Nivel")};
        }
        // Turning a refused hold into a DbError sends it down the same reporting path and skips
        // the commit.
        if (!t.holdRecord(row[0][0].toLongLong()))
            throw DbError(QStringLiteral("Registro travado por outro usuário."));
        t.update(row[0][0].toLongLong(), {{QStringLiteral("nom_opr"), cleanName(f.name)},
                                          {QStringLiteral("sen_opr"), stored},
                                          {QStringLiteral("niv_opr"), level},
                                          {QStringLiteral("dep_opr"), f.department},
                                          {QStringLiteral("fon_opr"), f.phone},
                                          {QStringLiteral("nas_opr"), birthValue(f.birth)},
                                          {QStringLiteral("ass_opr"), 0}});
        t.commit();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao alterar operador: "), e.message());
        return {Outcome::Cancelled, {}};
    }
    // The session is updated only after the commit, so a failed write leaves the logged-in
    // operator as he was.
    SessionValues &s = Session::values();
    if (code == s.OperatorCode) {
        s.OperatorName = cleanName(f.name);
        s.OperatorPassword = stored;
        s.OperatorLevel = level;
    }
    operators.refresh();
    // The cursor is put back on the changed operator after the refresh.
    operators.locate(kCode, {code});
    return {Outcome::Written, {}, code};
}

// Returns false without a message of its own when editConflict does not let the change proceed or
// the record cannot be put in edit.
bool OperatorRules::claim(Table &operators)
{
    if (RecordLocking::editConflict(operators, RecordLocking::ConflictMode::Change) != RecordLocking::Conflict::Proceed)
        return false;
    // The code is read before edit because editing reorders the cursor; the code is used
    // afterwards to return to the same record.
    const int code = int(operators.asInt(kCode));
    try {
        operators.edit();
        // edit may fail to enter Edit state without throwing.
        if (operators.state() != Table::State::Edit)
            return false;
        operators.setValue(QStringLiteral("ass_opr"), Session::values().OperatorCode);
        operators.post();
    } catch (const DbError &) {
        // The cancel runs only while still in Edit state, so a failed post does not leave the
        // table mid-edit.
        if (operators.state() == Table::State::Edit)
            operators.cancel();
        return false;
    }
    // The edit's lock orders the cursor by name and password.
    operators.locate(kCode, {code});
    return true;
}

void OperatorRules::releaseClaim(Table &operators)
{
    // Only a claim made by the session's own operator is cleared, so another computer's claim on
    // the record is left alone.
    if (operators.isOpen() && !operators.isEmpty()
        && operators.asInt(QStringLiteral("ass_opr")) == Session::values().OperatorCode)
        RecordLocking::clearStamp(operators);
}

bool OperatorRules::inUse(int code)
{
    // True means the delete is refused and the user has been told.
    if (!OperatorService::presenceHeld(code))
        return false;
    Messages::plain(QStringLiteral("Operador em uso. Exclusão impossível!"));
    return true;
}

bool OperatorRules::deletable(int code)
{
    if (inUse(code))
        return false;
    try {
        FileTransaction t(g_.tabelasDir(), kTable);
        const QVariant level = t.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                            .arg(t.col(QStringLiteral("niv_opr")), t.table(), t.col(kCode)),
                                        {code});
        // A missing record (null level), a level other than 0, or another level-0 operator all let
        // the delete's questions go on.
        if (level.isNull() || level.toInt() != 0 || otherSupervisor(t, code))
            return true;
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao consultar operadores: "), e.message());
        return false;
    }
    Messages::plain(QString::fromUtf8(OperatorTexts::lastSupervisorDelete));
    return false;
}

bool OperatorRules::remove(int code, Table &operators)
{
    // The semaphore comes first, so the checks below and the delete happen under the same lock.
    const Semaphore semaphore;
    if (!semaphore)
        return false;
    // He may have logged in anywhere while the questions were open.
    if (inUse(code))
        return false;
    // The refresh and locate make editConflict judge the record as it is now.
    operators.refresh();
    if (!operators.locate(kCode, {code})) {
        Messages::warning(QStringLiteral("Operador %1 não foi encontrado!").arg(code));
        return false;
    }
    if (RecordLocking::editConflict(operators, RecordLocking::ConflictMode::DeleteConfirmed)
        != RecordLocking::Conflict::Proceed)
        return false;
    try {
        FileTransaction t(g_.tabelasDir(), kTable);
        // The level is read again inside the transaction, because it may have changed since
        // deletable was called.
        const QList<QVariantList> row = t.rows(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 = ?")
                                                   .arg(t.col(QStringLiteral("niv_opr")), t.table(), t.col(kCode)),
                                               {code});
        if (row.isEmpty()) {
            Messages::warning(QStringLiteral("Operador %1 não foi encontrado!").arg(code));
            return false;
        }
        if (row[0][1].toInt() == 0 && !otherSupervisor(t, code)) {
            Messages::plain(QString::fromUtf8(OperatorTexts::lastSupervisorDelete));
            return false;
        }
        if (!t.holdRecord(row[0][0].toLongLong()))
            throw DbError(QStringLiteral("Registro travado por outro usuário."));
        // The record is deleted by the rowid just read, not by its code.
        t.run(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(t.table()), {row[0][0]});
        t.commit();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao excluir operador: "), e.message());
        return false;
    }
    operators.refresh();
    return true;
}
