// The client register: the buttons' actions (insert, change, delete, list, save, find, exit).
#include "clients_ui/UniCli.h"
#include "clients_ui/UniLocalizaCliente.h"

#include "clients_ui/ClientBoxes.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/ProgressText.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "ui/Listings.h"
#include "ui/MaskedText.h"
#include "ui/MdiChild.h"
#include "ui/RegisterGrid.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QTabWidget>

namespace {

using ClientBoxes::Box;
using ClientBoxes::Check;
using ClientBoxes::Kind;
using ClientBoxes::Page;
using ClientBoxes::maskOf;

const QString kModule = QStringLiteral("CAD_CLI");

} // namespace

// Starts an insert: it is refused while an insert is already running or when right 1 of the module
// is missing. editing_ is set to 0, so later duplicate checks treat the form as a new client. With
// automatic codes, setEditing keeps the code box disabled, so focus goes to the internal code box
// instead.
void TForCli::BtCli1Click()
{
    if (mode() == Mode::Insert || !ModuleRights::moduleRight(1, kModule))
        return;
    setMode(Mode::Insert);
    editing_ = 0;
    newClientDefaults();
    setEditing(true);
    showFicha();
    headerArea()->setVisible(true);
    setActionButtons();
    focusBox(setting_.automaticCodes ? QStringLiteral("Ed_CodInterno") : QStringLiteral("Ed_Codigo"));
}

// Re-reads the client held in editing_: it refreshes, locates the row by cod_cli, takes a snapshot
// of the stored values into loaded_ and then fills the boxes from the row. It returns false if the
// row is gone or the snapshot is empty. loaded_ is what rules_.change later compares against.
bool TForCli::reloadEdited()
{
    clients_.refresh();
    if (!clients_.locate(QStringLiteral("cod_cli"), {editing_}))
        return false;
    // The stored values first: a save made after this is then caught, and
    // the boxes never show less than what the change starts from.
    loaded_ = rules_.store().snapshot(editing_);
    loadRecord();
    return !loaded_.isEmpty();
}

// A change starts only from browse and needs right 2. The current grid row's code is located again
// after the refresh, because the row may have gone meanwhile.
void TForCli::BtCli2Click()
{
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(2, kModule))
        return;
    clients_.refresh();
    if (clients_.isEmpty()) {
        Messages::warning(QStringLiteral("Não há clientes para alterar!"));
        return;
    }
    const int code = int(clients_.asInt(QStringLiteral("cod_cli")));
    if (!clients_.locate(QStringLiteral("cod_cli"), {code})) {
        Messages::warning(QStringLiteral("Registro não encontrado!"));
        return;
    }
    // The claim comes before editing_ and the mode are set, so a refused claim leaves the form in
    // browse with nothing to undo.
    if (!ClientRules::claim(clients_))
        return;
    editing_ = code;
    setMode(Mode::Change);
    // The mode is already Change and editing_ is set at this point, so backToBrowse tries to
    // release the claim just taken.
    if (!reloadEdited()) {
        Messages::warning(QStringLiteral("Registro não encontrado!"));
        backToBrowse();
        return;
    }
    setEditing(true);
    showFicha();
    headerArea()->setVisible(true);
    setActionButtons();
    focusBox(QStringLiteral("Ed_CodInterno"));
}

void TForCli::BtCli3Click()
{
    // Deleting needs browse mode and right 3.
    if (mode() == Mode::Delete || mode() != Mode::Browse || !ModuleRights::moduleRight(3, kModule))
        return;
    clients_.refresh();
    if (clients_.isEmpty()) {
        Messages::plain(QStringLiteral("Não há clientes para excluir!"));
        return;
    }
    setMode(Mode::Delete);
    setActionButtons();
    // editing_ holds the code from here on, so backToBrowse, which runs on every way out, knows
    // which row to release.
    const int code = int(clients_.asInt(QStringLiteral("cod_cli")));
    editing_ = code;
    const auto gone = [&] {
        Messages::warning(QStringLiteral("Cliente %1 não foi encontrado!").arg(code));
        backToBrowse();
    };
    // Shows the row and asks RecordLocking about a conflict. Cancel leaves, and Proceed goes on to
    // the stamp check. Any other answer re-reads the row and asks again, and ends through gone()
    // if the row has vanished.
    for (;;) {
        showFicha();
        loadRecord();
        const RecordLocking::Conflict conflict = RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::Delete);
        if (conflict == RecordLocking::Conflict::Cancel) {
            backToBrowse();
            return;
        }
        if (conflict == RecordLocking::Conflict::Proceed)
            break;
        clients_.refresh();
        if (!clients_.locate(QStringLiteral("cod_cli"), {code}))
            return gone();
    }
    // ass_opr is the operator stamp. The claim is taken here only when the row is unstamped or
    // stamped by this operator. A foreign stamp the operator agreed to delete over is left as it
    // is.
    const int stamp = int(clients_.asInt(QStringLiteral("ass_opr")));
    const bool ownClaim = stamp == 0 || stamp == Session::values().OperatorCode;
    if (ownClaim && !ClientRules::claim(clients_)) {
        backToBrowse();
        return;
    }
    // Declining drops the claim taken above before going back to browse.
    if (Messages::confirm(QStringLiteral("Deseja realmente excluir o cliente?")) != MsgAnswer::Yes) {
        ClientRules::releaseClaim(clients_);
        backToBrowse();
        return;
    }
    clients_.refresh();
    if (!clients_.locate(QStringLiteral("cod_cli"), {code}))
        return gone();
    // A stamp the operator chose to delete over is not asked about again.
    const int now = int(clients_.asInt(QStringLiteral("ass_opr")));
    // The second conflict check is skipped only when the stamp was foreign and is unchanged. For
    // example, stamp 7 read for operator 3 and still 7 now means no question; if it is now 9, the
    // operator is asked again. With an own claim the check always runs.
    if (!(now == stamp && !ownClaim)
        && RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::DeleteConfirmed)
            != RecordLocking::Conflict::Proceed) {
        ClientRules::releaseClaim(clients_);
        backToBrowse();
        return;
    }
    // When the removal fails, the row is located again and its claim is released, so the failed
    // delete leaves no stamp behind.
    if (!rules_.remove(code)) {
        clients_.refresh();
        if (clients_.locate(QStringLiteral("cod_cli"), {code}))
            ClientRules::releaseClaim(clients_);
    }
    // editing_ is zeroed first, so backToBrowse does not try to release a claim on the removed
    // row.
    editing_ = 0;
    backToBrowse();
}

// The listing needs right 4 of the listing module. It receives the MDI area of the enclosing
// sub-window, or null when the form is not inside one.
void TForCli::BtCli4Click()
{
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(4, QStringLiteral("LIS_CLI")))
        return;
    QMdiArea *area = nullptr;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        area = frame->mdiArea();
    Listings::fListagem_Cli(clients_, area);
}

// saving_ blocks a second save while one is running, for example the Ok click made by
// leaveLastBox. The rollback resets it on every return. savedOrder_ keeps the grid order so it can
// be restored after a written change.
void TForCli::BtCli5Click()
{
    if (saving_ || (mode() != Mode::Insert && mode() != Mode::Change))
        return;
    const QScopedValueRollback<bool> saving(saving_, true);
    savedOrder_ = clients_.indexFieldNames();
    ClientRules::Form form = readForm();
    // In a change, editing_ is passed so the client's own row is not taken as a duplicate; an
    // insert passes 0.
    const ClientRules::Refusal refusal = rules_.validate(form, mode() == Mode::Change ? editing_ : 0, setting_);
    if (refusal) {
        showRefusal(refusal.box);
        return;
    }
    // After a written insert the form is reset for the next client and stays in Insert mode.
    if (mode() == Mode::Insert) {
        int code = 0;
        if (rules_.insert(form, setting_, &code) != ClientRules::Saved::Written)
            return;
        Progress::show(QStringLiteral("Cliente %1 gravado.").arg(code));
        clients_.refresh();
        newClientDefaults();
        setEditing(true);
        showFicha();
        focusBox(setting_.automaticCodes ? QStringLiteral("Ed_CodInterno") : QStringLiteral("Ed_Codigo"));
        return;
    }
    // The changed client is located again before the conflict check, because another operator may
    // have deleted it.
    clients_.refresh();
    if (!clients_.locate(QStringLiteral("cod_cli"), {editing_})) {
        Messages::plain(QStringLiteral("Não foi possível localizar o cliente que estava sendo alterado!"));
        backToBrowse();
        return;
    }
    switch (RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::Change)) {
    case RecordLocking::Conflict::Proceed:
        break;
    case RecordLocking::Conflict::Reload:
        // The operator chose to reload: the stored client is taken over and
        // shown again; the change goes on from there.
        showFicha();
        focusBox(QStringLiteral("Ed_CodInterno"));
        clients_.refresh();
        if (clients_.isEmpty()) {
            Messages::plain(QStringLiteral("Não há clientes para alterar!"));
            backToBrowse();
            return;
        }
        // ClientRules::stamp re-stamps the row before reloadEdited replaces loaded_ and the boxes.
        // Any failure drops back to browse.
        if (!clients_.locate(QStringLiteral("cod_cli"), {editing_}) || !ClientRules::stamp(clients_) || !reloadEdited()) {
            Messages::plain(QStringLiteral("Não foi possível localizar o cliente que estava sendo alterado!"));
            backToBrowse();
            return;
        }
        return;
    case RecordLocking::Conflict::Cancel:
        backToBrowse();
        return;
    }
    // loaded_ is the base the change is compared with. Stopped leaves the form untouched in Change
    // mode so the operator can go on editing.
    switch (rules_.change(form, editing_, loaded_, setting_)) {
    case ClientRules::Saved::Written:
        Progress::show(QStringLiteral("Cliente %1 gravado.").arg(editing_));
        backToBrowse();
        if (!savedOrder_.isEmpty())
            clients_.setIndexFieldNames(savedOrder_);
        return;
    case ClientRules::Saved::Reload:
        // Someone else's save stands; the boxes show it and the change goes on from there.
        if (!reloadEdited()) {
            backToBrowse();
            return;
        }
        showFicha();
        focusBox(QStringLiteral("Ed_CodInterno"));
        return;
    case ClientRules::Saved::Cancel:
        backToBrowse();
        return;
    case ClientRules::Saved::Stopped:
        return;
    }
}

// The grid is sorted by the current column, or by column 0 when no cell is current. The search
// then works on that column.
void TForCli::BtCli6Click()
{
    const QModelIndex current = grid()->currentIndex();
    grid()->orderByColumn(current.isValid() ? current.column() : 0);
    // The complete-address column is searched anywhere in the text and
    // filters the grid; every other column finds by its beginning.
    if (grid()->currentField().compare(QLatin1String("edr_cli"), Qt::CaseInsensitive) == 0 && clients_.isOpen()) {
        TForLocalizaCliente search(grid()->currentTitle(), grid()->currentField(), clients_, this);
        search.exec();
        return;
    }
    locateInGrid();
}

// changing and code are read before setMode and the editing_ reset wipe them. Cep and date boxes
// lose their input mask and keep only the stored text, so browse shows no empty mask pattern.
void TForCli::backToBrowse()
{
    const bool changing = mode() == Mode::Change || mode() == Mode::Delete;
    const int code = editing_;
    for (const Box &b : ClientBoxes::all())
        if (b.mask == ClientBoxes::Mask::Cep || b.mask == ClientBoxes::Mask::Date) {
            auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(b.name)));
            const QString text = e->text();
            e->setInputMask({});
            e->setText(MaskedText::stored(text, maskOf(b)));
        }
    setMode(Mode::Browse);
    editing_ = 0;
    loaded_.clear();
    setEditing(false);
    // The claim is released only for a change or delete with a code, and only when the stamp test
    // proceeds. A DbError is reported, and the screen still returns to the table.
    try {
        clients_.refresh();
        if (changing && code != 0 && clients_.locate(QStringLiteral("cod_cli"), {code})
            && RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::StampTest)
                == RecordLocking::Conflict::Proceed)
            ClientRules::releaseClaim(clients_);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao ler clientes: "), e.message());
    }
    showTable();
    // pageChanged is called with the current tab so that page-dependent state is set for browse
    // again.
    pageChanged(pages()->currentIndex());
    setActionButtons();
    grid()->setFocus();
}

// In browse, exit closes the MDI child; in any other mode it cancels the edit through
// backToBrowse.
void TForCli::BtCli7Click()
{
    if (mode() == Mode::Browse) {
        MdiChild::close(this);
        return;
    }
    backToBrowse();
}

// Works only in browse. It returns false when the code is not found; otherwise the cursor is on
// that client and the table is shown.
bool TForCli::showClient(int code)
{
    if (mode() != Mode::Browse)
        return false;
    clients_.refresh();
    if (!clients_.locate(QStringLiteral("cod_cli"), {code}))
        return false;
    showTable();
    return true;
}
