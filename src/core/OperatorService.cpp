/*
 * Works with operators and their presence records through the global data module's TbOpr, TbOprLog
 * and TbOprLog1 cursors. Most functions position a cursor with locate and then read or write the
 * record it lands on. A presence is a record held in edit: takePresence holds it, givePresence
 * deletes it, and presenceHeld probes with a separate cursor whether an edit is refused.
 * Preferences move between table fields and struct members through one table of field names and
 * member pointers, which serves both reading and writing only the changed fields. Functions that
 * reach the global data module return false, null or nothing when it is missing.
 */
#include "core/OperatorService.h"

#include "core/AppCodes.h"
#include "core/Clock.h"
#include "core/ComputerUser.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/RecordLockedError.h"
#include "storage/Table.h"

namespace OperatorService {

namespace {

const QString kNamePassword = QStringLiteral("nom_opr;sen_opr");
const QString kPresenceKey = QStringLiteral("cod_opr;sis_opr");

using Field = QString Preferences::*;
// Each pair ties a TbOpr column to a Preferences member; preferences and updatePreferences both
// walk this list, so a new setting needs one member and one line here.
const std::pair<const char *, Field> kPreferenceFields[] = {
    {"imp_opr", &Preferences::printer},        {"lpt_opr", &Preferences::port},
    {"adr_opr", &Preferences::address},        {"pic_opr", &Preferences::chequePort},
    {"spi_opr", &Preferences::spool},          {"vei_opr", &Preferences::checkState},
    {"bol_opr", &Preferences::bulletin},       {"ico_opr", &Preferences::waybillPrinter},
    {"pco_opr", &Preferences::waybillPort},    {"tpf_opr", &Preferences::wallpaper},
    {"csl_opr", &Preferences::solidColour},    {"esl_opr", &Preferences::solidStyle},
    {"cid_opr", &Preferences::gradientStart},  {"cfd_opr", &Preferences::gradientEnd},
    {"esd_opr", &Preferences::gradientStyle},  {"ima_opr", &Preferences::image},
    {"eim_opr", &Preferences::imageStyle},     {"tem_opr", &Preferences::theme},
    {"cpt_opr", &Preferences::themeWallpaper}, {"cit_opr", &Preferences::themeIcons},
    {"cst_opr", &Preferences::themeSounds},    {"bot_opr", &Preferences::toolBar},
    {"frs_opr", &Preferences::phraseOfTheDay},
};

Table *operators()
{
    TTabPadroes *global = TTabPadroes::instance();
    return global ? &global->TbOpr : nullptr;
}

} // namespace

// Upper-cased before the transform, so "abc" and "ABC" give the same stored password; the result
// keeps at most 8 characters.
QString storedPassword(const QString &typed) { return Kernix::Converte(typed.toUpper(), 8).left(8); }

bool checkPassword(const QString &name, const QString &typedPassword)
{
    Table *op = operators();
    if (!op)
        return false;
    const QString stored = storedPassword(typedPassword);
    op->refresh();
    op->setIndexFieldNames(kNamePassword);
    return op->locate(kNamePassword, {name, stored});
}

bool findSessionOperator()
{
    Table *op = operators();
    if (!op)
        return false;
    const SessionValues &s = Session::values();
    // A positive code wins; a code of 0 or below falls back to the name and stored password.
    if (s.OperatorCode > 0) {
        op->refresh();
        return op->locate(QStringLiteral("cod_opr"), {s.OperatorCode});
    }
    op->setIndexFieldNames(kNamePassword);
    return op->locate(kNamePassword, {s.OperatorName, s.OperatorPassword});
}

bool takePresence(Table &presence, int operatorCode)
{
    if (presence.state() == Table::State::Edit || presence.state() == Table::State::Insert)
        presence.cancel();
    presence.close();
    presence.open();
    presence.refresh();
    presence.setIndexFieldNames(kPresenceKey);
    // A missing record is appended and posted first, so it exists to be edited; the record is held
    // by the edit below, not by the append.
    if (!presence.locate(kPresenceKey, {operatorCode, AppCodes::own()})) {
        presence.append();
        presence.setValue(QStringLiteral("cod_opr"), operatorCode);
        presence.setValue(QStringLiteral("sis_opr"), AppCodes::own());
        presence.post();
    }
    try {
        presence.edit();
    } catch (const RecordLockedError &) {
        return false;
    }
    presence.flush();
    return true;
}

void givePresence(Table &presence, int operatorCode)
{
    if (presence.state() == Table::State::Edit || presence.state() == Table::State::Insert)
        presence.cancel();
    // A closed cursor holds nothing and is left alone.
    if (!presence.isOpen())
        return;
    // The record may have been appended through the other cursor.
    presence.refresh();
    presence.setIndexFieldNames(kPresenceKey);
    // Deleted only when found; a missing record is not an error.
    if (presence.locate(kPresenceKey, {operatorCode, AppCodes::own()}))
        presence.remove();
}

namespace {
bool holding(const Table &presence)
{
    return presence.state() == Table::State::Edit || presence.state() == Table::State::Insert;
}
} // namespace

Table *heldPresence()
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return nullptr;
    // TbOprLog1 counts as held only when it alone is in edit or insert; when neither cursor is, or
    // both are, TbOprLog is returned.
    return holding(global->TbOprLog1) && !holding(global->TbOprLog) ? &global->TbOprLog1 : &global->TbOprLog;
}

Table *sparePresence()
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return nullptr;
    // The cursor heldPresence does not return, so a new operator's record is taken on a cursor
    // other than the one holding the old record.
    return heldPresence() == &global->TbOprLog ? &global->TbOprLog1 : &global->TbOprLog;
}

bool presenceHeld(int operatorCode)
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global)
        return false;
    // A running copy keeps its presence record in edit; a record a cursor
    // of its own can put into edit belongs to nobody.
    Table log;
    // A fresh cursor of its own, so its edit attempts are refused by any holder, this process's
    // TbOprLog and TbOprLog1 included.
    log.setDirectory(global->TbOprLog.directory());
    log.setTableName(QStringLiteral("TbOprLog"));
    log.open();
    log.setFilter(QStringLiteral("cod_opr = %1").arg(operatorCode));
    log.setFiltered(true);
    for (log.first(); !log.eof(); log.next()) {
        try {
            // Every record of the operator is tried; an edit that succeeds is cancelled at once,
            // so the probe leaves nothing held.
            log.edit();
            log.cancel();
        } catch (const RecordLockedError &) {
            return true;
        }
    }
    return false;
}

void fillSession()
{
    Table *op = operators();
    if (!op)
        return;
    SessionValues &s = Session::values();
    s.OperatorMonth = op->asString(QStringLiteral("mes_opr")).left(2);
    s.OperatorYear = op->asString(QStringLiteral("ano_opr")).left(2);
    s.OperatorName = op->asString(QStringLiteral("nom_opr"));
    s.OperatorPassword = op->asString(QStringLiteral("sen_opr"));
    s.OperatorCode = int(op->asInt(QStringLiteral("cod_opr")));
    // Code and level are read as integers; the month and year keep at most their first two
    // characters.
    s.OperatorLevel = int(op->asInt(QStringLiteral("niv_opr")));
}

OperatorList operatorList(bool sorted)
{
    OperatorList list;
    Table *op = operators();
    if (!op)
        return list;
    op->refresh();
    op->first();
    for (; !op->eof(); op->next())
        list.names << op->asString(QStringLiteral("nom_opr"));
    if (sorted)
        list.names.sort(Qt::CaseInsensitive);
    const QString user = ComputerUser::name().toUpper();
    // Starts at the first name and moves to each later name equal to the user: with names ["ANA",
    // "JOAO", "ana"] and user "ana", selected ends at 2.
    list.selected = list.names.isEmpty() ? -1 : 0;
    for (int i = 0; i < list.names.size(); ++i)
        if (!user.isEmpty() && list.names[i].toUpper() == user)
            list.selected = i;
    return list;
}

bool createFirstOperator(Table &operators, int companyCode)
{
    // Any existing record, of whatever operator, leaves the table untouched.
    if (!operators.isEmpty())
        return false;
    const QDate today = Clocks::current().today();
    operators.append();
    operators.setValue(QStringLiteral("nom_opr"), QStringLiteral("MASTER"));
    operators.setValue(QStringLiteral("sen_opr"), storedPassword(QStringLiteral("ZELNOK")));
    operators.setValue(QStringLiteral("lpt_opr"), QStringLiteral("LPT1"));
    operators.setValue(QStringLiteral("emp_opr"), companyCode);
    operators.setValue(QStringLiteral("niv_opr"), 0);
    operators.setValue(QStringLiteral("cod_opr"), 1);
    // The month is zero-padded to two digits (March gives "03"); the year is stored in full.
    operators.setValue(QStringLiteral("mes_opr"), QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0')));
    operators.setValue(QStringLiteral("ano_opr"), QString::number(today.year()));
    operators.post();
    return true;
}

Preferences preferences(const Table &operators)
{
    Preferences p;
    for (const auto &[field, member] : kPreferenceFields)
        p.*member = operators.asString(QString::fromLatin1(field));
    return p;
}

bool readPreferences(Preferences *out)
{
    if (!findSessionOperator())
        return false;
    *out = preferences(*operators());
    return true;
}

bool updatePreferences(const std::function<void(Preferences &)> &change, const QString &notFoundText)
{
    if (!operators())
        return false;
    if (!findSessionOperator()) {
        Messages::plain(notFoundText);
        return false;
    }
    Table &op = *operators();
    try {
        op.edit();
        // An edit that does not leave the cursor in Edit is turned into a DbError, so it takes the
        // same cleanup and message as a failed write.
        if (op.state() != Table::State::Edit)
            throw DbError(QStringLiteral("edit refused"));
        const Preferences before = preferences(op);
        Preferences after = before;
        change(after);
        // Only fields whose value differs from the one read are set; a change that alters nothing
        // still posts, but writes no field.
        for (const auto &[field, member] : kPreferenceFields)
            if (after.*member != before.*member)
                op.setValue(QString::fromLatin1(field), after.*member);
        op.post();
        return true;
    } catch (const DbError &) {
        // Cancelled only when the edit got as far as Edit, so a failed post does not leave the
        // operator's record in edit.
        if (op.state() == Table::State::Edit)
            op.cancel();
        Messages::error(QStringLiteral("Não foi possível atualizar configuração!"));
        return false;
    }
}

} // namespace OperatorService
