/*
 * Rules of the company register over the global TTabPadroes tables: look-ups behind the form's
 * boxes, validation, and insert, change and delete of TbEmp rows. Look-ups that move the TbEmp
 * cursor put it back with StayOnRecord. Insert runs under the RecordLocking lock on "TbEmp", and
 * change goes through editConflict. remove first checks the folder's files, then under the lock
 * checks the central links again, unlinks operators and deletes the row. After unlocking it
 * removes verified-structure rows, the tables and the folder. Messages are shown here; callers get
 * only a bool, a Found or a result enum.
 */
#include "companies/CompanyRules.h"

#include "core/DataDictionary.h"
#include "core/Messages.h"
#include "core/ProgressText.h"
#include "core/RecordLocking.h"
#include "core/RegisterServices.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "core/Busy.h"
#include "core/WorkingCompany.h"
#include "storage/DbError.h"
#include "storage/StorageEngine.h"
#include "storage/RecordLockedError.h"
#include "storage/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kCode = QStringLiteral("cod_emp");

// Keeps a cursor where it was across a look-up.
class StayOnRecord
{
public:
    // A bookmark is taken only on a non-empty table; -1 means nothing is restored.
    explicit StayOnRecord(Table &t) : t_(t), mark_(t.isEmpty() ? -1 : t.bookmark()) {}
    ~StayOnRecord()
    {
        if (mark_ >= 0)
            t_.gotoBookmark(mark_);
    }

private:
    Table &t_;
    qint64 mark_;
};

// Unparsable text gives 0. For example, "1800" gives 0.18.
double rate(const QString &text) { return double(Kernix::StrToFloatDef(text, 0)) / 10000.0; }

QVariant dateValue(const QString &text)
{
    // Empty or invalid text yields a null QVariant, so the date field is stored empty.
    if (text.trimmed().isEmpty() || !Kernix::TestaData(text))
        return {};
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
}

} // namespace

CompanyRules::CompanyRules(TTabPadroes &global) : g_(global) {}

QString CompanyRules::directoryOf(int code) { return WorkingCompany::companyDir(code); }

bool CompanyRules::checkNewCode(const QString &text)
{
    bool ok = false;
    // The code must parse and be above zero; "0", "-3" and "abc" are refused.
    const int code = text.trimmed().toInt(&ok);
    if (!ok || code <= 0) {
        Messages::plain(QStringLiteral("Código inválido!"));
        return false;
    }
    Table &t = g_.TbEmp;
    // Refreshed so that codes added from another computer are counted.
    t.refresh();
    StayOnRecord stay(t);
    if (t.locate(kCode, {code})) {
        Messages::plain(QStringLiteral("Código já cadastrado!"));
        return false;
    }
    return true;
}

CompanyRules::Found CompanyRules::lookupCompany(const QString &text, int self, bool central)
{
    Table &t = g_.TbEmp;
    t.refresh();
    StayOnRecord stay(t);
    LocateOptions partial;
    partial.partialKey = true;
    // When Kernix::EString holds for the text, it is searched as a partial name; otherwise as a
    // code.
    const bool found = Kernix::EString(text) ? t.locate(QStringLiteral("nom_emp"), {text.trimmed()}, partial)
                                             : t.locate(kCode, {text.trimmed().toInt()});
    if (!found) {
        Messages::plain(QStringLiteral("Empresa não encontrada!"));
        return {};
    }
    const int code = int(t.asInt(kCode));
    if (code == self) {
        Messages::plain(central ? QStringLiteral("Não é possível informar a própria empresa como sua centralizadora!")
                                : QStringLiteral("Não é possível informar a própria empresa como sua matriz!"));
        return {};
    }
    // Only the head-office search refuses a company that has a mat_emp of its own.
    if (!central && t.asInt(QStringLiteral("mat_emp")) != 0) {
        Messages::plain(QStringLiteral("A empresa informada é filial de outra empresa e\r\n"
                                       "portanto não pode ser indicada como matriz!"));
        return {};
    }
    if (central) {
        const QString refusal = centralRefusal(self, code);
        if (!refusal.isEmpty()) {
            Messages::plain(refusal);
            return {};
        }
    }
    // Any refusal returns an empty Found.
    return {code, t.asString(QStringLiteral("nom_emp")).trimmed()};
}

QString CompanyRules::centralRefusal(int self, int central)
{
    // One shared client register per group: a central company has none of
    // its own, and a company others centralise in cannot move theirs away.
    Table &t = g_.TbEmp;
    StayOnRecord stay(t);
    // The chosen central must not itself centralise in another company.
    if (t.locate(kCode, {central}) && t.asInt(QStringLiteral("cen_emp")) != 0)
        return QStringLiteral("A empresa informada já está centralizando seus cadastros\r\n"
                              "em outra empresa e portanto não pode ser indicada como Central!");
    // self != 0 skips the scan for a company not yet stored. Otherwise any other company whose
    // cen_emp is self refuses the choice.
    for (t.first(); self != 0 && !t.eof(); t.next())
        if (t.asInt(QStringLiteral("cen_emp")) == self && t.asInt(kCode) != self)
            return QStringLiteral("Esta empresa é central de outra empresa.\r\n"
                                  "Uma empresa central não pode utilizar outra empresa central!");
    return {};
}

CompanyRules::Found CompanyRules::headOffice(const QString &text, int self) { return lookupCompany(text, self, false); }
CompanyRules::Found CompanyRules::central(const QString &text, int self) { return lookupCompany(text, self, true); }

bool CompanyRules::levelExists(const QString &text)
{
    const int level = text.trimmed().toInt();
    // Empty text, "0" and non-numeric text, which toInt turns into 0, all pass as no level.
    if (text.trimmed().isEmpty() || level == 0)
        return true;
    Table &niv = g_.TbNiv;
    // The filter is turned off so every level can be found.
    niv.setFiltered(false);
    niv.refresh();
    if (niv.locate(QStringLiteral("cod_niv"), {level}))
        return true;
    Messages::plain(QStringLiteral("Nivel não encontrado!"));
    return false;
}

CompanyRules::Found CompanyRules::accountant(const QString &text)
{
    Table &ctd = g_.TbCtd;
    // A closed TbCtd gives an empty Found without the selection dialog.
    if (!ctd.isOpen())
        return {};
    ctd.refresh();
    const bool byName = Kernix::EString(text);
    bool found = !text.trimmed().isEmpty()
        && (byName ? ctd.locate(QStringLiteral("nom_ctd"), {text.trimmed()})
                   : ctd.locate(QStringLiteral("cod_ctd"), {text.trimmed().toInt()}));
    if (!found) {
        // Reached for empty text or a failed search. The first chosen value is a cod_ctd, and an
        // empty choice gives an empty Found.
        const QVariantList chosen = Seam<SelectionDialog>::get().select(
            QStringLiteral("Pesquisa de Contadores"), ctd, {QStringLiteral("cod_ctd"), QStringLiteral("nom_ctd")},
            {QStringLiteral("Código"), QStringLiteral("Nome")}, false, QStringLiteral("cod_ctd"));
        found = !chosen.isEmpty() && ctd.locate(QStringLiteral("cod_ctd"), {chosen.first()});
    }
    if (!found)
        return {};
    return {int(ctd.asInt(QStringLiteral("cod_ctd"))), ctd.asString(QStringLiteral("nom_ctd")).trimmed()};
}

QString CompanyRules::accountantName(int code)
{
    Table &ctd = g_.TbCtd;
    // Code 0 and a closed table both give an empty name; the table is not refreshed first.
    if (code == 0 || !ctd.isOpen() || !ctd.locate(QStringLiteral("cod_ctd"), {code}))
        return {};
    return ctd.asString(QStringLiteral("nom_ctd")).trimmed();
}

QString CompanyRules::companyName(int code)
{
    if (code == 0)
        return {};
    Table &t = g_.TbEmp;
    StayOnRecord stay(t);
    // Unlike the look-ups above, TbEmp is not refreshed here.
    return t.locate(kCode, {code}) ? t.asString(QStringLiteral("nom_emp")).trimmed() : QString();
}

bool CompanyRules::presenceHeld(int operatorCode, const QString &system)
{
    // A running copy keeps its presence record in edit; a record this cursor
    // can put into edit belongs to nobody.
    Table log;
    log.setDirectory(g_.TbOprLog.directory());
    log.setTableName(QStringLiteral("TbOprLog"));
    log.open();
    log.setFilter(QStringLiteral("cod_opr = %1").arg(operatorCode));
    log.setFiltered(true);
    for (log.first(); !log.eof(); log.next()) {
        // With an empty system every record of the operator counts; otherwise sis_opr, trimmed and
        // upper-cased, must equal system as passed.
        if (!system.isEmpty() && log.asString(QStringLiteral("sis_opr")).trimmed().toUpper() != system)
            continue;
        try {
            log.edit();
            log.cancel();
        } catch (const RecordLockedError &) {
            return true;
        }
    }
    return false;
}

bool CompanyRules::inUseByOtherOperator(int code)
{
    Table &opr = g_.TbOpr;
    opr.refresh();
    const int self = Session::values().OperatorCode;
    for (opr.first(); !opr.eof(); opr.next()) {
        const int who = int(opr.asInt(QStringLiteral("cod_opr")));
        // The session's own operator is skipped; only operators set on this company and present in
        // "RX" count.
        if (who != self && opr.asInt(QStringLiteral("emp_opr")) == code && presenceHeld(who, QStringLiteral("RX")))
            return true;
    }
    return false;
}

bool CompanyRules::claim(Table &companies)
{
    // Reload and Cancel both end the claim attempt.
    if (RecordLocking::editConflict(companies, RecordLocking::ConflictMode::Change) != RecordLocking::Conflict::Proceed)
        return false;
    try {
        companies.edit();
        if (companies.state() != Table::State::Edit)
            return false;
        // Stamping ass_opr with this operator and posting it is the claim that releaseClaim
        // clears.
        companies.setValue(QStringLiteral("ass_opr"), Session::values().OperatorCode);
        companies.post();
        return true;
    } catch (const DbError &) {
        // Cancelled only while still in Edit, so the cursor is not left halfway.
        if (companies.state() == Table::State::Edit)
            companies.cancel();
        return false;
    }
}

void CompanyRules::releaseClaim(Table &companies)
{
    // Only this operator's own stamp on the current row is cleared; another operator's claim
    // stays.
    if (companies.isOpen() && !companies.isEmpty()
        && companies.asInt(QStringLiteral("ass_opr")) == Session::values().OperatorCode)
        RecordLocking::clearStamp(companies);
}

// Checks run in this order and the first failure wins. Its Refusal names the box and the tab to
// focus; an empty Refusal means the form passed.
CompanyRules::Refusal CompanyRules::validate(const CompanyForm &form, bool inserting)
{
    const QString ficha = QStringLiteral("Ficha");
    const QString complemento = QStringLiteral("Complemento");
    if (form.name.trimmed().isEmpty()) {
        Messages::plain(QStringLiteral("Nome da empresa é obrigatório!"));
        return {QStringLiteral("Ed_Nome"), ficha};
    }
    if (!form.registryDate.isEmpty() && !Kernix::TestaData(form.registryDate))
        return {QStringLiteral("Ed_DataJunta"), ficha};
    if (!form.startDate.isEmpty() && !Kernix::TestaData(form.startDate))
        return {QStringLiteral("Ed_IniAtividade"), complemento};
    // The code is checked only on insert, since a change keeps the stored code.
    if (inserting && !checkNewCode(form.code))
        return {QStringLiteral("Ed_Codigo"), ficha};
    // Modality "0" is accepted only together with ISSQN taxpayer.
    if (form.modality == QLatin1Char('0') && !form.issqnTaxpayer) {
        Messages::plain(QStringLiteral("Não é possível cadastrar empresa sem informar a modalidade\r\n"
                                       "junto ao estado ou município!"));
        return {QStringLiteral("cbTipoEmpresa"), complemento};
    }
    return {};
}

void CompanyRules::write(Table &t, const CompanyForm &f, const CompanyOptions &options, bool inserting)
{
    const auto text = [&](const char *field, const QString &value) { t.setValue(QString::fromLatin1(field), value); };
    if (inserting) {
        // The code, the zeroed counters and the line spacing are written only on insert; a change
        // keeps the stored values.
        t.setValue(kCode, f.code.trimmed().toInt());
        for (const char *zero : {"fxa_emp", "pen_emp", "psa_emp", "nm1_emp", "nm2_emp", "nm3_emp"})
            t.setValue(QString::fromLatin1(zero), 0);
        // "1/6" when sixLinesPerInch is set, "1/8" otherwise.
        text("puloli_emp", f.sixLinesPerInch ? QStringLiteral("1/6") : QStringLiteral("1/8"));
    }
    text("nom_emp", f.name.trimmed().toUpper());
    text("end_emp", f.street);
    text("nro_emp", f.number);
    text("com_emp", f.complement);
    text("bai_emp", f.district);
    text("cep_emp", f.postalCode);
    text("cid_emp", f.city);
    text("uf_emp", f.state);
    text("fon_emp", f.phone);
    text("fax_emp", f.fax);
    text("cgc_emp", f.cnpj);
    text("cpf_emp", f.cpf);
    text("ine_emp", f.stateRegistration);
    text("inm_emp", f.cityRegistration);
    text("cei_emp", f.cei);
    text("cae_emp", f.cae);
    text("rjc_emp", f.registry);
    t.setValue(QStringLiteral("djc_emp"), dateValue(f.registryDate));
    text("rep_emp", f.representative);
    text("cre_emp", f.representativeCpf);
    text("car_emp", f.position);
    t.setValue(QStringLiteral("tqa_emp"), f.signer);
    text("sit_emp", f.site.toLower());
    text("ema_emp", f.email.toLower());
    t.setValue(QStringLiteral("ctd_emp"), f.accountant);
    text("obs_emp", f.observations);
    // An empty logo is stored as null.
    t.setValue(QStringLiteral("imag_emp"), f.logo.isEmpty() ? QVariant() : QVariant(f.logo));
    t.setValue(QStringLiteral("mat_emp"), f.headOffice);
    t.setValue(QStringLiteral("cen_emp"), f.central);
    t.setValue(QStringLiteral("niv_emp"), f.level);
    text("tip_emp", options.companyType(f.modality));
    // The ICMS rate is forced to 0 for modality "0", and the ISS rate to 0 when the company is not
    // an ISSQN taxpayer.
    t.setValue(QStringLiteral("icm_emp"), f.modality == QLatin1Char('0') ? 0.0 : rate(f.icms));
    t.setValue(QStringLiteral("iss_emp"), f.issqnTaxpayer ? rate(f.issqnRate) : 0.0);
    t.setValue(QStringLiteral("iat_emp"), dateValue(f.startDate));
    // Written whole, so positions owned by sibling programs keep what options held.
    text("cfg_emp", options.cfg());
    text("lfc_emp", options.lfc());
    // Every write stores 0, so posting it also clears any claim.
    t.setValue(QStringLiteral("ass_opr"), 0);
}

namespace {

// Works on a copy: the caller's options stay untouched, and only CodCli, Issqn and Ipi come from
// the form before applyFixed.
CompanyOptions withBoxes(CompanyOptions options, const CompanyForm &f)
{
    options.setCfgFlag(CompanyOptions::CodCli, f.generateClientCodes);
    options.setCfgFlag(CompanyOptions::Issqn, f.issqnTaxpayer);
    options.setCfgFlag(CompanyOptions::Ipi, f.ipiTaxpayer);
    options.applyFixed();
    return options;
}

} // namespace

bool CompanyRules::insertRecord(Table &t, const QString &dir, const CompanyForm &form, CompanyOptions options,
                                QString *refusal)
{
    const int code = form.code.trimmed().toInt();
    // Checked again against the refreshed table, since another computer may have taken the code
    // since validate.
    if (t.locate(kCode, {code})) {
        *refusal = QStringLiteral("Código da empresa já existe!");
        return false;
    }
    if (!WorkingCompany::makeCompanyDir(dir)) {
        *refusal = QStringLiteral("Não foi possível criar diretório ") + QDir::toNativeSeparators(dir)
            + QStringLiteral(". Inclusão impossível!");
        return false;
    }
    t.append();
    if (t.state() != Table::State::Insert) {
        // An empty refusal tells insert to show no message.
        refusal->clear();
        return false;
    }
    write(t, form, withBoxes(options, form), true);
    t.post();
    t.flush();
    return true;
}

bool CompanyRules::insert(const CompanyForm &form, CompanyOptions options)
{
    Table &t = g_.TbEmp;
    const int code = form.code.trimmed().toInt();
    // When the lock is not obtained, nothing is written and no message is shown here.
    if (!RecordLocking::lock({QStringLiteral("TbEmp")}))
        return false;
    // Every early return must unlock; this helper also shows a non-empty refusal.
    const auto refuse = [](const QString &text) {
        RecordLocking::unlock({QStringLiteral("TbEmp")});
        if (!text.isEmpty())
            Messages::plain(text);
        return false;
    };
    try {
        t.refresh();
        QString refusal;
        if (!insertRecord(t, directoryOf(code), form, options, &refusal))
            return refuse(refusal);
    } catch (const DbError &e) {
        // A pending append or edit is cancelled before the lock is released.
        if (t.state() != Table::State::Browse)
            t.cancel();
        RecordLocking::unlock({QStringLiteral("TbEmp")});
        Kernix::TrataErro(QStringLiteral("Erro ao incluir empresa: "), e.message());
        return false;
    }
    RecordLocking::unlock({QStringLiteral("TbEmp")});
    return true;
}

CompanyRules::ChangeResult CompanyRules::change(const CompanyForm &form, int code, CompanyOptions options)
{
    Table &t = g_.TbEmp;
    try {
        t.refresh();
        // Looked up by the code the form was opened with.
        if (!t.locate(kCode, {code})) {
            Messages::plain(QStringLiteral("Não foi possível localizar o registro que estava sendo alterado. "
                                           "Processo cancelado!"));
            return ChangeResult::Cancelled;
        }
        switch (RecordLocking::editConflict(t, RecordLocking::ConflictMode::Change)) {
        case RecordLocking::Conflict::Proceed:
            break;
        case RecordLocking::Conflict::Reload:
            return ChangeResult::Reloaded;
        case RecordLocking::Conflict::Cancel:
            return ChangeResult::Cancelled;
        }
        // Another computer may have joined either company to a group since
        // the box was checked.
        if (form.central != 0 && form.central != t.asInt(QStringLiteral("cen_emp"))) {
            const QString refusal = centralRefusal(code, form.central);
            if (!refusal.isEmpty()) {
                Messages::plain(refusal);
                return ChangeResult::Refused;
            }
        }
        t.edit();
        if (t.state() != Table::State::Edit)
            return ChangeResult::Cancelled;
        write(t, form, withBoxes(options, form), false);
        t.post();
        t.flush();
    } catch (const DbError &e) {
        if (t.state() != Table::State::Browse)
            t.cancel();
        Kernix::TrataErro(QStringLiteral("Erro ao alterar empresa: "), e.message());
        return ChangeResult::Cancelled;
    }
    return ChangeResult::Written;
}

bool CompanyRules::mayDelete(int code)
{
    Table &t = g_.TbEmp;
    t.refresh();
    if (t.isEmpty()) {
        Messages::plain(QStringLiteral("Não existem empresas para excluir!"));
        return false;
    }
    const QString companyDir = Session::values().CompanyDir;
    // The company in use is recognised by the session folder ending in the code with three digits;
    // code 7 matches a folder ending in "007".
    if (!companyDir.isEmpty() && QDir::cleanPath(companyDir).endsWith(QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')))) {
        Messages::plain(QStringLiteral("Impossível excluir a empresa em uso!"));
        return false;
    }
    return !refusedAsCentral(code);
}

bool CompanyRules::refusedAsCentral(int code)
{
    Table &t = g_.TbEmp;
    StayOnRecord stay(t);
    // Any row whose cen_emp equals the code refuses the deletion.
    for (t.first(); !t.eof(); t.next())
        if (t.asInt(QStringLiteral("cen_emp")) == code) {
            Messages::information(QStringLiteral("Esta empresa está apontada como empresa central de outra.\r\n"
                                                 "Exclusão impossível!"));
            return true;
        }
    return false;
}

bool CompanyRules::directoryRemovable(const QString &dir, QString *blocking)
{
    // A file is removable when this process may write to it and to its folder;
    // nothing is deleted before every one of them passes.
    // A folder inside it is never removed by the delete, so it blocks too.
    const QFileInfo folder(dir);
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : entries) {
        QFile probe(file.absoluteFilePath());
        // The first entry that fails names the block. An unwritable folder blocks at its first
        // entry, and an empty folder always passes.
        if (!folder.isWritable() || file.isDir() || !probe.open(QIODevice::ReadWrite)) {
            *blocking = file.fileName();
            return false;
        }
    }
    return true;
}

bool CompanyRules::remove(int code, int acceptedStamp)
{
    Table &t = g_.TbEmp;
    BusyScope cursor;
    Progress::show(QStringLiteral("Excluindo empresa..."));
    // Clears the progress text on every return path.
    const auto finish = [&](bool result) {
        Progress::show({});
        return result;
    };
    const QString dir = directoryOf(code);
    // A company with no folder skips the file check.
    if (QFileInfo(dir).isDir()) {
        QString blocking;
        if (!directoryRemovable(dir, &blocking)) {
            cursor.restore();
            Messages::plain(QStringLiteral("Não foi possível apagar arquivo ") + blocking);
            return finish(false);
        }
    }
    if (!RecordLocking::lock({QStringLiteral("TbEmp")}))
        return finish(false);
    const auto unlock = [] { RecordLocking::unlock({QStringLiteral("TbEmp")}); };
    // Another computer may have named it as its central company since the
    // first check: decided again under the lock.
    t.refresh();
    // Runs against the refreshed table, under the lock.
    if (refusedAsCentral(code)) {
        unlock();
        return finish(false);
    }

    // The operators are collected first: each edit's lock puts the cursor in
    // the order of name and password, so walking it while editing skips some.
    // Nobody is unlinked while one of them still works on the company.
    Table &opr = g_.TbOpr;
    opr.refresh();
    QList<int> linked;
    for (opr.first(); !opr.eof(); opr.next())
        if (opr.asInt(QStringLiteral("emp_opr")) == code)
            linked << int(opr.asInt(QStringLiteral("cod_opr")));
    for (const int who : linked) {
        // With an empty system, presence in any program blocks.
        if (presenceHeld(who, {})) {
            unlock();
            cursor.restore();
            Messages::plain(QStringLiteral("Empresa está em uso no momento por outro operador. Exclusão impossível!"));
            return finish(false);
        }
    }
    for (const int who : linked) {
        try {
            if (!opr.locate(QStringLiteral("cod_opr"), {who}))
                continue;
            opr.edit();
            // The cursor must still stand on the same operator after edit; otherwise the error
            // goes to the local catch.
            if (opr.state() != Table::State::Edit || opr.asInt(QStringLiteral("cod_opr")) != who)
                throw DbError(QStringLiteral("edit refused"));
            opr.setValue(QStringLiteral("emp_opr"), 0);
            opr.post();
            opr.flush();
        } catch (const DbError &) {
            if (opr.state() != Table::State::Browse)
                opr.cancel();
            // A failed unlink is reported, but the deletion goes on.
            Messages::error(QStringLiteral("Não foi possível desvincular esta empresa do cadastro de operadores!"));
        }
    }

    try {
        t.refresh();
        if (!t.locate(kCode, {code})) {
            unlock();
            Messages::warning(QStringLiteral("Empresa %1 não foi encontrada!").arg(code, 3, 10, QLatin1Char('0')));
            return finish(false);
        }
        // The operator already chose to delete it over this stamp; only a
        // stamp taken since is asked about again.
        const bool accepted = acceptedStamp != 0 && t.asInt(QStringLiteral("ass_opr")) == acceptedStamp;
        if (!accepted
            && RecordLocking::editConflict(t, RecordLocking::ConflictMode::DeleteConfirmed)
                != RecordLocking::Conflict::Proceed) {
            unlock();
            // Clears only this operator's own stamp left on the row.
            releaseClaim(t);
            return finish(false);
        }
        t.remove();
        t.flush();
    } catch (const DbError &e) {
        unlock();
        releaseClaim(t);
        Kernix::TrataErro(QStringLiteral("Erro ao excluir empresa: "), e.message());
        return finish(false);
    }
    unlock();

    // The company's verified structures: under the key from the data root,
    // and under the full paths older runs wrote, however they reached it.
    const QString prefix = DataDictionary::verifiedDirectoryKey(dir, Session::values().ProgramDir);
    Table &ver = g_.TbVerEstru;
    try {
        ver.refresh();
        // next is called only when a row is kept; after a remove, the loop reads the row the
        // cursor now stands on.
        for (ver.first(); !ver.eof();) {
            const QString key = ver.asString(QStringLiteral("tab_est")).toUpper();
            // Keys are compared upper-cased, both as stored and in their relative form.
            if (key.startsWith(prefix) || DataDictionary::relativeFormOf(key).startsWith(prefix)) {
                ver.remove();
                ver.flush();
            } else {
                ver.next();
            }
        }
    } catch (const DbError &e) {
        // A failure here is reported, but the tables and the folder are still removed.
        Kernix::TrataErro(QStringLiteral("Erro ao excluir estruturas verificadas: "), e.message());
    }

    // On the server its tables are no files of the folder.
    try {
        StorageEngine::of(dir).removeTables(dir);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao excluir as tabelas da empresa: "), e.message());
        // Returns true because the TbEmp row is already gone, even though files remain.
        return finish(true);
    }
    if (QFileInfo(dir).isDir()) {
        // Only files are listed; subfolders were already refused by directoryRemovable.
        for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!QFile::remove(file.absoluteFilePath())) {
                cursor.restore();
                Messages::plain(QStringLiteral("Não foi possível apagar arquivo ") + file.fileName());
                return finish(true);
            }
        }
        // The working folder is moved to ProgramDir before rmdir.
        QDir::setCurrent(Session::values().ProgramDir);
        if (!QDir().rmdir(dir)) {
            cursor.restore();
            // A folder that cannot be removed is only reported; the result stays true.
            Messages::plain(QStringLiteral("Não foi possível apagar o diretório desta empresa!"));
        }
    }
    return finish(true);
}
