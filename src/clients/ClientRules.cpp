/*
 * Carries the client register's rules between its boxes and ClientStore. The single-box checks
 * look for another client holding a value through duplicate, which wraps ClientStore::otherWith
 * with a busy cursor, optional progress text and error reporting. validate runs the save-time
 * checks in a fixed order and returns a Refusal naming the box to focus. insert and change then
 * hand the record to the store, with jur_cli set from the form and options built from Setting, and
 * turn its Outcome into messages and a Saved value. claim, stamp and releaseClaim manage the
 * ass_opr operator stamp on the caller's clients cursor, while look-ups move the shared supplier
 * and interest cursors.
 */
#include "clients/ClientRules.h"

#include "core/Busy.h"
#include "core/Messages.h"
#include "core/ProgressText.h"
#include "core/RecordLocking.h"
#include "core/RegisterServices.h"
#include "core/Session.h"
#include "core/TChecaCGC.h"
#include "core/TChecaCPF.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "storage/Table.h"

namespace {

// These texts are shown by the box checks and again by validate and tellRefused, so a refusal
// reads the same wherever it is found.
const QString kCodeTaken = QStringLiteral("Código de cliente já existe!");
const QString kInternalTaken = QStringLiteral("Código Interno de cliente já existe!");
const QString kCpfTaken = QStringLiteral("C.P.F. já cadastrado!");
const QString kInsTaken = QStringLiteral("Inscrição estadual já cadastrada!");

// The box of each field a save can refuse (ClientRecord::check names fields).
struct FieldBox
{
    const char *field;
    const char *box;
};
// Only fields listed here get a focus target. A problem on any other field gives an empty box
// name, and the refusal then focuses nothing.
const FieldBox kFieldBoxes[] = {
    {"cdi_cli", "Ed_CodInterno"}, {"nom_cli", "Ed_Nome"},     {"fan_cli", "Ed_Fan"},
    {"cgc_cli", "Ed_cgc"},        {"cpf_cli", "Ed_Cpf"},      {"ins_cli", "Ed_Insc"},
    {"imu_cli", "Ed_InscMun"},    {"end_cli", "Ed_end"},      {"num_cli", "Ed_Num"},
    {"com_cli", "Ed_Com"},        {"bai_cli", "Ed_Bairro"},   {"cid_cli", "Ed_Cid"},
    {"uf_cli", "Ed_Uf"},          {"cep_cli", "Ed_Cep"},      {"pai_cli", "Cb_Paises"},
    {"tel_cli", "Ed_Fone"},       {"te2_cli", "Ed_Fone2"},    {"cel_cli", "Ed_Celular"},
    {"ce2_cli", "Ed_Celular2"},   {"fax_cli", "Ed_Fax"},      {"con_cli", "Ed_Cont"},
    {"ema_cli", "Ed_Ema"},        {"em2_cli", "Ed_Ema2"},     {"sac_cli", "Ed_Sac"},
    {"rot_cli", "Ed_Rota"},       {"roa_cli", "Ed_RotaA"},    {"rob_cli", "Ed_RotaB"},
    {"sit_cli", "Ed_Sit"},        {"jur_cli", "Ed_Jur"},      {"lcm_cli", "Ed_LimiteCredito"},
    {"ani_cli", "Ed_Aniv"},       {"cad_cli", "Ed_DataCad"},  {"atu_cli", "Ed_DataComp"},
    {"col_cli", "Ed_Preco"},      {"C01_cli", "Ed_Campo1"},   {"C02_cli", "Ed_Campo2"},
    {"C03_cli", "Ed_Campo3"},     {"C04_cli", "Ed_Campo4"},   {"C05_cli", "Ed_Campo5"},
    {"C06_cli", "Ed_Campo6"},     {"C07_cli", "Ed_Campo7"},   {"C08_cli", "Ed_Campo8"},
    {"C09_cli", "Ed_Campo9"},     {"C10_cli", "Ed_Campo10"},  {"obs_cli", "Ed_Obs"},
};

QString boxOf(const QString &field)
{
    // The search is linear and the first match wins. An unlisted field falls through to an empty
    // QString.
    for (const FieldBox &f : kFieldBoxes)
        if (field.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(f.box);
    return {};
}

// Builds a refused Refusal and shows message first when one is given. An empty box leaves the
// focus alone. An empty message shows nothing, which is used when the user has already been told,
// for example by duplicate's error report or supplierTaken.
ClientRules::Refusal refuse(const QString &box, const QString &message = {})
{
    if (!message.isEmpty())
        Messages::plain(message);
    return {box, true};
}

// Accepts a trimmed integer from 1 to 99999999. Anything else sets *code to 0 and returns false,
// including text that is not a number, zero, negatives and 100000000. The range is tested on the
// 64-bit value before narrowing to int. Example: " 42 " gives 42 and true, while "9a" gives 0 and
// false.
bool validCode(const QString &text, int *code)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    *code = ok && value > 0 && value <= 99999999 ? int(value) : 0;
    return *code > 0;
}

} // namespace

// The store is built from centralDir here, so any exception from ClientStore's constructor
// propagates out of this one. The two cursors are held by reference and must outlive this object.
ClientRules::ClientRules(const QString &centralDir, Table &suppliers, Table &interest)
    : store_(std::make_unique<ClientStore>(centralDir)), suppliers_(suppliers), interest_(interest)
{
}

ClientRules::~ClientRules() = default;

// Returns the client other than editing whose field equals the trimmed value. A blank value
// returns an empty Other (code 0) without a search. So does a database error, which is reported
// here, so callers read an error as no clash. The busy cursor is restored before the error is
// shown, and the progress text is cleared on both paths.
ClientStore::Other ClientRules::duplicate(const QString &field, const QString &value, int editing,
                                          const QString &progress)
{
    if (value.trimmed().isEmpty())
        return {};
    BusyScope cursor;
    if (!progress.isEmpty())
        Progress::show(progress);
    ClientStore::Other other;
    try {
        other = store_->otherWith(field, value.trimmed(), editing);
    } catch (const DbError &e) {
        Progress::show({});
        cursor.restore();
        Kernix::TrataErro(QStringLiteral("Erro ao pesquisar clientes: "), e.message());
        return {};
    }
    if (!progress.isEmpty())
        Progress::show({});
    return other;
}

// Used while inserting. The search excludes no client (editing 0), so the number is compared with
// every stored code after validCode has normalised it. For example, "007" searches for 7.
bool ClientRules::checkCode(const QString &text)
{
    int code = 0;
    if (!validCode(text, &code)) {
        Messages::plain(QStringLiteral("Código inválido!"));
        return false;
    }
    if (duplicate(QStringLiteral("cod_cli"), QString::number(code), 0, {}).code != 0) {
        Messages::plain(kCodeTaken);
        return false;
    }
    return true;
}

// When changing, the edited client is first read again, so a client deleted elsewhere is reported
// instead of passing. The internal code is then searched excluding that client, so keeping its own
// code is no clash. A blank code passes, because duplicate finds nothing for it.
bool ClientRules::checkInternalCode(const QString &text, int editing)
{
    if (editing != 0) {
        bool gone = false;
        try {
            gone = store_->snapshot(editing).isEmpty();
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Erro ao pesquisar clientes: "), e.message());
            return false;
        }
        if (gone) {
            Messages::plain(QStringLiteral("Cliente não encontrado !"));
            return false;
        }
    }
    if (duplicate(QStringLiteral("cdi_cli"), text, editing, {}).code != 0) {
        Messages::plain(kInternalTaken);
        return false;
    }
    return true;
}

QString ClientRules::tradeNameFor(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Example: "  Maria da Silva" gives "Maria", and a blank name gives an empty string.
    return trimmed.section(QLatin1Char(' '), 0, 0);
}

// A blank value gives Empty without any search, and a failed check digit gives Invalid with a
// message. A CNPJ held by another client only shows a message and still returns Valid, so the box
// may be left.
ClientRules::Cnpj ClientRules::checkCnpj(const QString &stored, int editing)
{
    if (stored.trimmed().isEmpty())
        return Cnpj::Empty;
    if (!TChecaCGC().Valida(stored)) {
        Messages::plain(QStringLiteral("C.N.P.J. inválido!"));
        return Cnpj::Invalid;
    }
    if (duplicate(QStringLiteral("cgc_cli"), stored, editing, QStringLiteral("Validando CNPJ...")).code != 0)
        Messages::plain(QStringLiteral("CNPJ já cadastrado!"));
    return Cnpj::Valid;
}

// Follows the same order as checkCnpj. A blank value passes and a bad check digit keeps the
// cursor. A CPF held by another client is reported but accepted.
bool ClientRules::checkCpf(const QString &stored, int editing)
{
    if (stored.trimmed().isEmpty())
        return true;
    if (!TChecaCPF().Valida(stored)) {
        Messages::plain(QStringLiteral("C.P.F. inválido!"));
        return false;
    }
    if (duplicate(QStringLiteral("cpf_cli"), stored, editing, QStringLiteral("Validando CPF...")).code != 0)
        Messages::plain(kCpfTaken);
    return true;
}

void ClientRules::checkStateRegistration(const QString &text, int editing)
{
    // This is a warning only, and a blank registration is skipped by duplicate.
    if (duplicate(QStringLiteral("ins_cli"), text, editing, QStringLiteral("Validando Inscrição Estadual...")).code
        != 0)
        Messages::warning(kInsTaken);
}

// An empty string is a valid blank date; anything else is judged by Kernix::TestaData.
bool ClientRules::checkDate(const QString &stored) { return stored.isEmpty() || Kernix::TestaData(stored); }

// An empty text gives Found with code 0, which clears the link. A closed cursor gives nothing and
// shows no message. The cursor is refreshed before the look-up. On success it is left on the found
// row, from which cod_jur and nom_jur are read.
std::optional<ClientRules::Found> ClientRules::interest(const QString &text)
{
    if (text.trimmed().isEmpty())
        return Found{};
    if (!interest_.isOpen())
        return std::nullopt;
    interest_.refresh();
    if (!RegisterServices::lookupInterest(interest_, text.trimmed())) {
        Messages::plain(QStringLiteral("Tabela de juros não encontrada!"));
        return std::nullopt;
    }
    return Found{int(interest_.asInt(QStringLiteral("cod_jur"))), interest_.asString(QStringLiteral("nom_jur")).trimmed()};
}

void ClientRules::supplierTaken(int code, const QString &name)
{
    // Two lines name the client already holding the supplier, as "code - name", and a third states
    // the one-client rule.
    Messages::plain(QStringLiteral("Este fornecedor já foi associado ao cliente: \r\n") + QString::number(code)
                    + QStringLiteral(" - ") + name.trimmed() + QStringLiteral("\r\n")
                    + QStringLiteral("Um fornecedor não pode ser associado a mais de um cliente!"));
}

// Works like interest, but a found supplier is also rejected when a client other than editing
// already has it in for_cli. A supplier may be linked to one client only. The cursor stays on the
// found row.
std::optional<ClientRules::Found> ClientRules::supplier(const QString &text, int editing)
{
    if (text.trimmed().isEmpty())
        return Found{};
    if (!suppliers_.isOpen())
        return std::nullopt;
    suppliers_.refresh();
    if (!RegisterServices::lookupSupplier(suppliers_, text.trimmed())) {
        Messages::plain(QStringLiteral("Fornecedor não encontrado!"));
        return std::nullopt;
    }
    const Found found{int(suppliers_.asInt(QStringLiteral("cod_for"))),
                      suppliers_.asString(QStringLiteral("nom_for")).trimmed()};
    const ClientStore::Other other = duplicate(QStringLiteral("for_cli"), QString::number(found.code), editing, {});
    if (other.code != 0) {
        supplierTaken(other.code, other.name);
        return std::nullopt;
    }
    return found;
}

// Locates the row by code and then returns to the bookmark of the row that was current, so the
// caller's position is kept. An empty table has no bookmark (-1) and is left where locate put it.
// An unknown code shows as its number, so 12 gives "12". Code 0 or a closed cursor gives an empty
// name.
QString ClientRules::interestName(int code)
{
    if (code == 0 || !interest_.isOpen())
        return {};
    const qint64 here = interest_.isEmpty() ? -1 : interest_.bookmark();
    const QString name = interest_.locate(QStringLiteral("cod_jur"), {code})
        ? interest_.asString(QStringLiteral("nom_jur")).trimmed()
        : QString::number(code);
    if (here >= 0)
        interest_.gotoBookmark(here);
    return name;
}

// Repositions the cursor the same way as interestName, but an unknown supplier gives an empty name
// instead of its number.
QString ClientRules::supplierName(int code)
{
    if (code == 0 || !suppliers_.isOpen())
        return {};
    const qint64 here = suppliers_.isEmpty() ? -1 : suppliers_.bookmark();
    const QString name = suppliers_.locate(QStringLiteral("cod_for"), {code})
        ? suppliers_.asString(QStringLiteral("nom_for")).trimmed()
        : QString();
    if (here >= 0)
        suppliers_.gotoBookmark(here);
    return name;
}

void ClientRules::registerSituation(const QString &situation)
{
    // Blank text and text containing '&' are not stored. Otherwise the trimmed, upper-cased value
    // goes to the store, and a database error is reported instead of thrown.
    if (situation.trimmed().isEmpty() || situation.contains(QLatin1Char('&')))
        return;
    try {
        store_->registerSituation(situation.trimmed().toUpper());
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao gravar situação: "), e.message());
    }
}

// Normalises the record in place first, so the caller's form holds what was checked. The first
// hard failure returns, in this order: typed code (insert only), client still stored (change
// only), internal code, name, the three dates, CNPJ and CPF check digits, supplier link, then
// ClientRecord::check. A duplicate CPF and the state registration only warn.
ClientRules::Refusal ClientRules::validate(Form &form, int editing, const Setting &setting)
{
    ClientRecord &r = form.record;
    r.normalise();
    const bool inserting = editing == 0;
    try {
        // With automatic codes the store numbers the client itself, so the code box is not read at
        // all.
        if (inserting && !setting.automaticCodes) {
            int code = 0;
            if (!validCode(form.code, &code))
                return refuse(QStringLiteral("Ed_Codigo"), QStringLiteral("Código de cliente inválido!"));
            // This calls the store directly rather than duplicate, so a DbError reaches the catch
            // below and refuses the save instead of counting as no match.
            if (store_->otherWith(QStringLiteral("cod_cli"), code, 0).code != 0)
                return refuse(QStringLiteral("Ed_Codigo"), kCodeTaken);
        }
        // A change to a client deleted in the meantime is refused here, with no box to focus.
        if (!inserting && store_->snapshot(editing).isEmpty())
            return refuse({}, QStringLiteral("Cliente não encontrado !"));
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao pesquisar clientes: "), e.message());
        return refuse({});
    }
    // Errors in this search are reported by duplicate and count as no clash.
    if (duplicate(QStringLiteral("cdi_cli"), r.text(QStringLiteral("cdi_cli")), editing, {}).code != 0)
        return refuse(QStringLiteral("Ed_CodInterno"), kInternalTaken);
    if (r.text(QStringLiteral("nom_cli")).trimmed().isEmpty())
        return refuse(QStringLiteral("Ed_Nome"), QStringLiteral("Nome do cliente é obrigatório!"));
    const struct
    {
        const char *field, *box;
    } dates[] = {{"ani_cli", "Ed_Aniv"}, {"cad_cli", "Ed_DataCad"}, {"atu_cli", "Ed_DataComp"}};
    for (const auto &d : dates)
        if (!checkDate(r.text(QString::fromLatin1(d.field))))
            return refuse(QString::fromLatin1(d.box), QStringLiteral("Data inválida!"));
    // A box left with the mouse never ran its check: the digits are looked at
    // again before anything is written.
    const QString cnpj = r.text(QStringLiteral("cgc_cli"));
    if (!cnpj.isEmpty() && !TChecaCGC().Valida(cnpj))
        return refuse(QStringLiteral("Ed_cgc"), QStringLiteral("C.N.P.J. inválido!"));
    const QString cpf = r.text(QStringLiteral("cpf_cli"));
    if (!cpf.isEmpty() && !TChecaCPF().Valida(cpf))
        return refuse(QStringLiteral("Ed_Cpf"), QStringLiteral("C.P.F. inválido!"));
    // A blank CPF is skipped by duplicate. A match only warns, and the save goes on.
    if (duplicate(QStringLiteral("cpf_cli"), cpf, editing, QStringLiteral("Validando CPF...")).code != 0)
        Messages::plain(kCpfTaken);
    // Skipped when the supplier is created by this insert, because no client can hold a supplier
    // that does not exist yet. Passing editing excludes this client, so keeping its own supplier
    // passes.
    if (setting.supplierLink && form.supplier != 0 && !(inserting && form.newSupplier)) {
        const ClientStore::Other other = duplicate(QStringLiteral("for_cli"), QString::number(form.supplier), editing, {});
        if (other.code != 0) {
            supplierTaken(other.code, other.name);
            return refuse(QStringLiteral("Ed_Fornecedor"));
        }
    }
    // This is a warning only and never refuses the save.
    checkStateRegistration(r.text(QStringLiteral("ins_cli")), editing);
    // What remains: lengths, numbers typed as text, values out of their lists.
    if (const ClientRecord::Problem problem = r.check())
        return refuse(boxOf(problem.field), problem.message);
    // An empty Refusal has refused false, so the save may go ahead.
    return {};
}

// Returns false only for Written. Every other result returns true after showing its message. Busy
// shows nothing here.
bool ClientRules::tellRefused(const ClientStore::Outcome &outcome)
{
    switch (outcome.result) {
    case ClientStore::Result::Written:
        return false;
    case ClientStore::Result::Busy:
        break;
    case ClientStore::Result::CodeInvalid:
        Messages::plain(QStringLiteral("Código de cliente inválido!"));
        break;
    case ClientStore::Result::CodeTaken:
        Messages::plain(kCodeTaken);
        break;
    case ClientStore::Result::InternalCodeTaken:
        Messages::plain(kInternalTaken);
        break;
    case ClientStore::Result::SupplierTaken:
        supplierTaken(outcome.otherCode, outcome.otherName);
        break;
    case ClientStore::Result::SupplierMissing:
        Messages::plain(QStringLiteral("Fornecedor não encontrado!"));
        break;
    case ClientStore::Result::NotFound:
        Messages::plain(QStringLiteral("Não foi possível localizar o cliente que estava sendo alterado!"));
        break;
    case ClientStore::Result::ChangedMeanwhile:
        Messages::warning(QStringLiteral("Este cliente foi alterado em outro computador enquanto era editado.\r\n"
                                         "A ficha será recarregada com os dados gravados."));
        break;
    }
    return true;
}

namespace {

// The complement is written on every insert, but on a change only when its tab is shown. A new
// supplier is made only when inserting with linking on and the box ticked, and the supplier code
// is then 0. Linking off also gives 0. Example: inserting with supplierLink and newSupplier set
// and supplier 15 gives newSupplier true and supplier 0.
ClientStore::Options optionsFor(const ClientRules::Form &form, const ClientRules::Setting &setting, bool inserting)
{
    ClientStore::Options o;
    o.complement = inserting || setting.complementShown;
    o.supplierLink = setting.supplierLink;
    o.newSupplier = inserting && setting.supplierLink && form.newSupplier;
    o.supplier = setting.supplierLink && !o.newSupplier ? form.supplier : 0;
    o.carried = form.carried;
    // "Cartão Banrisul" is written back when a client is changed, never set
    // by an insert.
    if (inserting)
        o.carried.remove(QStringLiteral("Vis_cli"));
    return o;
}

// Works on a copy and writes the interest code as text into jur_cli. For example, 3 gives "3", and
// 0 is written as "0" rather than left empty.
ClientRecord withInterest(const ClientRules::Form &form)
{
    ClientRecord r = form.record;
    r.set(QStringLiteral("jur_cli"), QString::number(form.interest));
    return r;
}

} // namespace

ClientRules::Saved ClientRules::insert(const Form &form, const Setting &setting, int *code)
{
    // With automatic codes, 0 is passed and the store picks the code. Otherwise the typed text
    // goes through toInt, and text that does not convert also gives 0.
    const int typed = setting.automaticCodes ? 0 : form.code.trimmed().toInt();
    try {
        const ClientStore::Outcome out = store_->insert(withInterest(form), typed, optionsFor(form, setting, true));
        if (tellRefused(out))
            return Saved::Stopped;
        // The code is written only after a successful insert, and only when the pointer is
        // non-null.
        if (code)
            *code = out.code;
        return Saved::Written;
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao incluir cliente: "), e.message());
        return Saved::Stopped;
    }
}

// tellRefused has already shown the message. Its result is mapped to what the window must do:
// NotFound becomes Cancel, ChangedMeanwhile becomes Reload, and every other refusal becomes
// Stopped.
ClientRules::Saved ClientRules::change(const Form &form, int code, const QVariantMap &loaded, const Setting &setting)
{
    try {
        const ClientStore::Outcome out =
            store_->change(code, withInterest(form), loaded, optionsFor(form, setting, false));
        if (!tellRefused(out))
            return Saved::Written;
        switch (out.result) {
        case ClientStore::Result::NotFound:
            return Saved::Cancel;
        case ClientStore::Result::ChangedMeanwhile:
            return Saved::Reload;
        default:
            return Saved::Stopped;
        }
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao alterar cliente: "), e.message());
        return Saved::Stopped;
    }
}

// Holds the busy cursor during the delete and restores it before any message. A database error,
// and any result other than Written, Busy or NotFound, shows the same general error. Busy returns
// false without a message.
bool ClientRules::remove(int code)
{
    BusyScope cursor;
    ClientStore::Result result = ClientStore::Result::Written;
    try {
        result = store_->remove(code);
    } catch (const DbError &) {
        cursor.restore();
        Messages::error(QStringLiteral("Não foi possível excluir o registro!"));
        return false;
    }
    cursor.restore();
    switch (result) {
    case ClientStore::Result::Written:
        return true;
    case ClientStore::Result::Busy:
        return false;
    case ClientStore::Result::NotFound:
        Messages::warning(QStringLiteral("Cliente %1 não foi encontrado!").arg(code));
        return false;
    default:
        Messages::error(QStringLiteral("Não foi possível excluir o registro!"));
        return false;
    }
}

// Choosing Cancel in the conflict prompt returns false and leaves the record untouched. Any other
// answer stamps it with this operator.
bool ClientRules::claim(Table &clients)
{
    // Reload: the operator chose to go on from what is stored now, so the
    // record is taken over and the caller loads it again.
    if (RecordLocking::editConflict(clients, RecordLocking::ConflictMode::Change) == RecordLocking::Conflict::Cancel)
        return false;
    return stamp(clients);
}

// Puts the current row in edit and writes this operator's code to ass_opr. If the row does not
// reach Edit, nothing is written. After a database error, an edit still open is cancelled so the
// cursor is not left editing. Both failures return false.
bool ClientRules::stamp(Table &clients)
{
    try {
        clients.edit();
        if (clients.state() != Table::State::Edit)
            return false;
        clients.setValue(QStringLiteral("ass_opr"), Session::values().OperatorCode);
        clients.post();
        return true;
    } catch (const DbError &) {
        if (clients.state() == Table::State::Edit)
            clients.cancel();
        return false;
    }
}

// Clears the stamp only when the current row carries this operator's code, so a claim taken over
// by another operator is left alone. A closed or empty cursor is ignored.
void ClientRules::releaseClaim(Table &clients)
{
    if (clients.isOpen() && !clients.isEmpty()
        && clients.asInt(QStringLiteral("ass_opr")) == Session::values().OperatorCode)
        RecordLocking::clearStamp(clients);
}
