/*
 * Moves label models between the edit window's box texts (LabelModelForm), LabelModel and the
 * Tbetq table held in t_. model() parses the boxes into a model. fromModel and applyPreset fill
 * the boxes back. validate checks the name and the model's own refusal. insert, change and remove
 * write t_ after lookups and record-lock checks, tell the user of each failure and return a result
 * the window acts on. claim and releaseClaim stamp and clear ass_opr with the session's operator
 * code. stored reads one model through a Table of its own.
 */
#include "labels/LabelModelRules.h"

#include "core/Messages.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "storage/Table.h"

#include <cmath>

namespace {

const QString kName = QStringLiteral("nom_etq");

// Blanks are trimmed; text that is not a whole number gives 0, which refusal rejects for the
// column and row counts.
int number(const QString &text) { return text.trimmed().toInt(); }

// A two-decimal length or size as typed with a comma.
double decimal(const QString &text) { return std::round(double(Kernix::StrToFloatDef(text, 0)) / 100.0) / 100.0; }

// The columns Tbetq keeps a sheet model's geometry in, beside the member.
struct SheetColumn
{
    // field is the Tbetq column, value the SheetFormat member it fills, and text the form box that
    // shows it.
    const char *field;
    double SheetFormat::*value;
    QString LabelModelForm::*text;
};
// model(), fromModel, applyPreset and write all loop over this one list, so a row added here is
// parsed, shown and stored alike.
const SheetColumn kSheetColumns[] = {
    {"lpg_etq", &SheetFormat::pageWidthMm, &LabelModelForm::pageWidth},
    {"apg_etq", &SheetFormat::pageHeightMm, &LabelModelForm::pageHeight},
    {"lar_etq", &SheetFormat::labelWidthMm, &LabelModelForm::labelWidth},
    {"alt_etq", &SheetFormat::labelHeightMm, &LabelModelForm::labelHeight},
    {"msu_etq", &SheetFormat::topMm, &LabelModelForm::top},
    {"mla_etq", &SheetFormat::leftMm, &LabelModelForm::left},
    {"phz_etq", &SheetFormat::pitchXMm, &LabelModelForm::pitchX},
    {"pvt_etq", &SheetFormat::pitchYMm, &LabelModelForm::pitchY},
    {"fmx_etq", &SheetFormat::fontMaxPt, &LabelModelForm::fontMax},
    {"fmn_etq", &SheetFormat::fontMinPt, &LabelModelForm::fontMin},
};

} // namespace

LabelModel LabelModelForm::model() const
{
    LabelModel m;
    m.name = name.trimmed();
    m.columns = number(columns);
    m.topMargin = number(topMargin);
    m.leftMargin = number(leftMargin);
    m.linesBetween = number(linesBetween);
    m.charsBetween = number(charsBetween);
    // Unlike the sheet lengths, the width is not rounded to two decimals here.
    m.widthCm = double(Kernix::StrToFloatDef(width, 0)) / 10000.0;
    m.labelsPerColumn = number(labelsPerColumn);
    m.contact = contact;
    // The pitch is the first two characters of the combo item: "12 CPP" gives "12", the form
    // fromModel builds.
    m.pitch = pitchItem.left(2);
    m.kind = sheet ? LabelModel::Kind::Sheet : LabelModel::Kind::Text;
    SheetFormat &s = m.sheet;
    s.columns = m.columns;
    s.rows = m.labelsPerColumn;
    s.page = page;
    for (const SheetColumn &c : kSheetColumns)
        s.*c.value = decimal(this->*c.text);
    // Runs after the boxes are read, so a named page's size wins over the width and height typed
    // for it.
    LabelModel::applyPage(s);
    s.barcode = barcode;
    m.preset = preset.trimmed();
    return m;
}

void LabelModelForm::applyPreset(const SheetPreset &p)
{
    // A form built from a bare sheet model holding only the preset's geometry, so the texts copied
    // below are formatted exactly as fromModel formats them.
    LabelModelForm from = fromModel([&p] {
        LabelModel m;
        m.kind = LabelModel::Kind::Sheet;
        m.sheet = p.sheet;
        return m;
    }());
    columns = QString::number(p.sheet.columns);
    labelsPerColumn = QString::number(p.sheet.rows);
    page = p.sheet.page;
    for (const SheetColumn &c : kSheetColumns)
        if (c.value != &SheetFormat::fontMaxPt && c.value != &SheetFormat::fontMinPt)
            this->*c.text = from.*c.text;
    preset = p.code;
}

QString LabelModelForm::widthText(double widthCm)
{
    // Used for the width and for every sheet box: two decimals with a comma, 8.5 giving "8,50".
    return QString::number(widthCm, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

LabelModelForm LabelModelForm::fromModel(const LabelModel &m)
{
    LabelModelForm f;
    f.name = m.name;
    f.columns = QString::number(m.columns);
    f.topMargin = QString::number(m.topMargin);
    f.leftMargin = QString::number(m.leftMargin);
    f.linesBetween = QString::number(m.linesBetween);
    f.charsBetween = QString::number(m.charsBetween);
    f.width = widthText(m.widthCm);
    f.labelsPerColumn = QString::number(m.labelsPerColumn);
    f.contact = m.contact;
    // An unknown pitch shows as "12 CPP", which model() reads back as "12".
    f.pitchItem = (m.pitch == QLatin1String("10") || m.pitch == QLatin1String("20") ? m.pitch : QStringLiteral("12"))
        + QStringLiteral(" CPP");
    // A text model's sheet boxes start as a new sheet model's would.
    if (!m.isSheet())
        return f;
    f.sheet = true;
    f.page = m.sheet.page;
    // For a text model these boxes keep their defaults, since the return above comes first.
    for (const SheetColumn &c : kSheetColumns)
        f.*c.text = widthText(m.sheet.*c.value);
    f.barcode = m.sheet.barcode;
    f.preset = m.preset;
    return f;
}

LabelModelRules::Refusal LabelModelRules::validate(const LabelModelForm &form)
{
    // The name is checked first and its box, Ed_Nome, returned.
    if (form.name.trimmed().isEmpty()) {
        Messages::plain(QStringLiteral("Nome da etiqueta é obrigatória!"));
        return {QStringLiteral("Ed_Nome")};
    }
    QString box;
    // The model's own checks say which box to return; sheet or text checks follow the form's kind.
    const QString refusal = form.model().refusal(&box);
    if (!refusal.isEmpty()) {
        Messages::warning(refusal);
        return {box};
    }
    return {};
}

bool LabelModelRules::nameTaken(const QString &name)
{
    t_.refresh();
    // The table is refreshed before the search, as makeCurrent does too.
    return t_.locate(kName, {name});
}

// An error in this second lookup counts as not taken, so the caller reports the original error
// instead.
bool LabelModelRules::takenAfterFailure(const QString &name)
{
    try {
        return nameTaken(name);
    } catch (const DbError &) {
        return false;
    }
}

void LabelModelRules::write(const LabelModelForm &form, bool inserting)
{
    const LabelModel m = form.model();
    t_.setValue(kName, m.name);
    t_.setValue(QStringLiteral("qcl_etq"), m.columns);
    t_.setValue(QStringLiteral("qli_etq"), m.topMargin);
    t_.setValue(QStringLiteral("mge_etq"), m.leftMargin);
    t_.setValue(QStringLiteral("lee_etq"), m.linesBetween);
    t_.setValue(QStringLiteral("cee_etq"), m.charsBetween);
    t_.setValue(QStringLiteral("lge_etq"), m.widthCm);
    t_.setValue(QStringLiteral("epc_etq"), m.labelsPerColumn);
    t_.setValue(QStringLiteral("flg_etq"), m.contact ? QStringLiteral("S") : QStringLiteral("N"));
    // ass_opr starts at 0 only for a new record; a change leaves the stamp as it stands.
    if (inserting)
        t_.setValue(QStringLiteral("ass_opr"), 0);
    t_.setValue(QStringLiteral("cpp_etq"), m.pitch);
    // A text model is stored as "T", though fromTable reads any value but "F" as text.
    t_.setValue(QStringLiteral("tip_etq"), m.isSheet() ? QStringLiteral("F") : QStringLiteral("T"));
    t_.setValue(QStringLiteral("pag_etq"), m.sheet.page);
    // The sheet columns are written for text models too, with whatever the form's sheet boxes
    // hold.
    for (const SheetColumn &c : kSheetColumns)
        t_.setValue(QString::fromLatin1(c.field), m.sheet.*c.value);
    t_.setValue(QStringLiteral("cba_etq"), m.sheet.barcode ? QStringLiteral("S") : QStringLiteral("N"));
    t_.setValue(QStringLiteral("pre_etq"), m.preset);
}

LabelModelRules::Refusal LabelModelRules::insert(const LabelModelForm &form)
{
    if (const Refusal refusal = validate(form))
        return refusal;
    const QString name = form.name.trimmed();
    const Refusal duplicate{QStringLiteral("Ed_Nome")};
    const QString taken = QStringLiteral("Já existe etiqueta com este nome. Impossível cadastrar novamente!");
    try {
        if (nameTaken(name)) {
            Messages::plain(taken);
            return duplicate;
        }
        t_.append();
        // An append that did not leave the table inserting returns the name box without a message
        // of its own.
        if (t_.state() != Table::State::Insert)
            return duplicate;
        write(form, true);
        t_.post();
        t_.flush();
    } catch (const DbError &e) {
        // A half-made insert is cancelled before the name is looked up again.
        if (t_.state() != Table::State::Browse)
            t_.cancel();
        // Another computer may have saved the name since it was looked up:
        // the table's unique name refuses the second one.
        if (takenAfterFailure(name))
            Messages::plain(taken);
        else
            Kernix::TrataErro(QStringLiteral("Erro ao incluir etiqueta: "), e.message());
        // Every failure here returns the name box, whether the name was taken or the write failed.
        return duplicate;
    }
    return {};
}

std::optional<LabelModel> LabelModelRules::stored(const QString &tabelasDir, const QString &name)
{
    // A separate Table, apart from t_, so the window's cursor does not move; nothing here catches
    // a failure to open it.
    Table models;
    models.setDirectory(tabelasDir);
    models.setTableName(QStringLiteral("Tbetq"));
    models.open();
    if (!models.locate(kName, {name}))
        return std::nullopt;
    return LabelModel::fromTable(models);
}

bool LabelModelRules::makeCurrent(const QString &name)
{
    t_.refresh();
    // When the cursor already stands on the name, no search is made; otherwise locate moves it.
    if (!t_.isEmpty() && t_.asString(kName) == name)
        return true;
    return t_.locate(kName, {name});
}

LabelModelRules::ChangeResult LabelModelRules::change(const LabelModelForm &form, const QString &remembered)
{
    const QString lost = QStringLiteral("Não foi possível localizar a etiqueta que estava sendo alterada!");
    const QString name = form.name.trimmed();
    const QString taken = QStringLiteral("Nome de etiqueta já cadastrado!");
    try {
        if (!makeCurrent(remembered)) {
            Messages::plain(lost);
            return ChangeResult::Lost;
        }
        // Renaming to a name another record holds is refused, and the search that found it leaves
        // the cursor there, so it is moved back.
        if (name != remembered && t_.locate(kName, {name})) {
            Messages::plain(taken);
            if (!t_.locate(kName, {remembered}))
                Messages::plain(QStringLiteral("Não foi possível voltar ao registro original!"));
            return ChangeResult::Refused;
        }
        // The duplicate search may have moved the cursor even when it found nothing, so the
        // remembered record is made current again before editing.
        if (!makeCurrent(remembered)) {
            Messages::plain(lost);
            return ChangeResult::Lost;
        }
        // Another operator's stamp on the record may send the window to reload or stop the change.
        switch (RecordLocking::editConflict(t_, RecordLocking::ConflictMode::Change)) {
        case RecordLocking::Conflict::Proceed:
            break;
        case RecordLocking::Conflict::Reload:
            return ChangeResult::Reloaded;
        case RecordLocking::Conflict::Cancel:
            return ChangeResult::Cancelled;
        }
        t_.edit();
        if (t_.state() != Table::State::Edit)
            return ChangeResult::Refused;
        write(form, false);
        t_.post();
        t_.flush();
    } catch (const DbError &e) {
        if (t_.state() != Table::State::Browse)
            t_.cancel();
        // The name is looked up again only when it changed, since an unchanged name cannot collide
        // with itself.
        if (name != remembered && takenAfterFailure(name))
            Messages::plain(taken);
        else
            Kernix::TrataErro(QStringLiteral("Erro ao alterar etiqueta: "), e.message());
        try {
            // Errors in moving back are ignored; the user has already been told of the first one.
            makeCurrent(remembered);
        } catch (const DbError &) {
        }
        return ChangeResult::Refused;
    }
    return ChangeResult::Written;
}

LabelModelRules::RemoveResult LabelModelRules::remove(const QString &name)
{
    try {
        if (!makeCurrent(name)) {
            Messages::warning(QStringLiteral("Etiqueta ") + name + QStringLiteral(" não foi encontrada!"));
            return RemoveResult::Stopped;
        }
        // Removal asks with the delete mode, where the window has already confirmed.
        switch (RecordLocking::editConflict(t_, RecordLocking::ConflictMode::DeleteConfirmed)) {
        case RecordLocking::Conflict::Proceed:
            break;
        case RecordLocking::Conflict::Reload:
            return RemoveResult::Reload;
        case RecordLocking::Conflict::Cancel:
            return RemoveResult::Stopped;
        }
        t_.remove();
        t_.flush();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao excluir etiqueta: "), e.message());
        return RemoveResult::Stopped;
    }
    return RemoveResult::Removed;
}

bool LabelModelRules::claim()
{
    // The stamp is written only when the conflict check says to proceed; && skips takeClaim
    // otherwise.
    return RecordLocking::editConflict(t_, RecordLocking::ConflictMode::Change) == RecordLocking::Conflict::Proceed
        && takeClaim();
}

bool LabelModelRules::takeClaim()
{
    try {
        t_.edit();
        if (t_.state() != Table::State::Edit)
            return false;
        // The record is stamped with this operator's code and posted at once, so the stamp is
        // saved before any change.
        t_.setValue(QStringLiteral("ass_opr"), Session::values().OperatorCode);
        t_.post();
        return true;
    } catch (const DbError &) {
        // The edit is cancelled only when the table entered it, so a failure in edit() itself
        // leaves the state alone.
        if (t_.state() == Table::State::Edit)
            t_.cancel();
        return false;
    }
}

void LabelModelRules::releaseClaim()
{
    // Only this operator's own stamp is cleared; a closed or empty table, or another operator's
    // code, leaves it.
    if (t_.isOpen() && !t_.isEmpty() && t_.asInt(QStringLiteral("ass_opr")) == Session::values().OperatorCode)
        RecordLocking::clearStamp(t_);
}
