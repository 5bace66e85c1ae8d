/*
 * Reads and writes access levels kept in TbNiv, one record per level and module, holding a
 * four-letter S/N rights text. modules and load fill an editor's rows through cursors on TbMod and
 * TbNiv. insert, change and remove write inside a FileTransaction while a Semaphore holds TbNiv's
 * record-locking lock, and they recheck inside the transaction what the caller checked before. A
 * DbError is reported through Kernix::TrataErro and gives false; an early return leaves the
 * transaction uncommitted, so its destructor rolls it back.
 */
#include "operators/LevelRules.h"

#include "core/Messages.h"
#include "core/ProgressText.h"
#include "core/RecordLocking.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "operators/FileTransaction.h"
#include "storage/DbError.h"
#include "storage/Table.h"

#include <memory>

namespace {

const QString kTable = QStringLiteral("TbNiv");

// Holds the record-locking lock on TbNiv for the scope of a write; a failed lock leaves it false
// and releases nothing.
class Semaphore
{
public:
    Semaphore() : held_(RecordLocking::lock({kTable})) {}
    ~Semaphore()
    {
        if (held_)
            RecordLocking::unlock({kTable});
        // Clearing the progress text here covers every return of the writing methods, early ones
        // included.
        Progress::show({});
    }
    explicit operator bool() const { return held_; }

private:
    bool held_;
};

// Opens a cursor on the table and hands back its ownership, so callers can use it within one
// expression.
std::unique_ptr<Table> cursor(const QString &dir, const QString &name)
{
    auto t = std::make_unique<Table>();
    t->setDirectory(dir);
    t->setTableName(name);
    t->open();
    return t;
}

} // namespace

LevelRules::LevelRules(TTabPadroes &global) : g_(global) {}

QString LevelRules::dir() const { return g_.tabelasDir(); }

QList<ModuleRow> LevelRules::modules()
{
    QList<ModuleRow> rows;
    Table mod;
    mod.setDirectory(dir());
    mod.setTableName(QStringLiteral("TbMod"));
    mod.open();
    // The des_mod index puts the rows in description order; only modules whose flag holds are
    // kept, with their descriptions and codes trimmed.
    mod.setIndexFieldNames(QStringLiteral("des_mod"));
    // The flag is a logical column: its stored value says whether the module
    // belongs to this program.
    for (mod.first(); !mod.eof(); mod.next())
        if (mod.value(QStringLiteral("RX_mod")).toBool()) {
            ModuleRow row;
            row.description = mod.asString(QStringLiteral("des_mod")).trimmed();
            row.module = mod.asString(QStringLiteral("cod_mod")).trimmed();
            rows << row;
        }
    return rows;
}

void LevelRules::load(int level, QList<ModuleRow> &rows)
{
    Progress::show(QStringLiteral("Recuperando dados..."));
    Table niv;
    niv.setDirectory(dir());
    niv.setTableName(kTable);
    niv.open();
    niv.setIndexFieldNames(QStringLiteral("cod_niv;mod_niv"));
    // Each module looks up its level's record; a missing one gives an empty text and so four "N".
    // Places past the text's end also count as N, so a stored "SNS" gives S, N, S, N.
    for (ModuleRow &row : rows) {
        const QString stored = niv.locate(QStringLiteral("cod_niv;mod_niv"), {level, row.module})
            ? niv.asString(QStringLiteral("ace_niv"))
            : QString();
        for (int i = 0; i < 4; ++i)
            row.rights[i] = i < stored.size() && stored[i] == QLatin1Char('S') ? QStringLiteral("S") : QStringLiteral("N");
    }
    Progress::show({});
}

QString LevelRules::rightsText(const ModuleRow &row)
{
    QString text;
    bool any = false;
    // The first three rights are copied, and the fourth is written S whenever any of them is on:
    // S,N,N,N gives "SNNS", while N,N,N,S keeps "NNNS".
    for (int i = 0; i < 3; ++i) {
        const bool on = row.rights[i].trimmed() == QLatin1String("S");
        any = any || on;
        text += on ? QLatin1Char('S') : QLatin1Char('N');
    }
    text += any || row.rights[3].trimmed() == QLatin1String("S") ? QLatin1Char('S') : QLatin1Char('N');
    return text;
}

bool LevelRules::levelExists(int level)
{
    return cursor(dir(), kTable)->locate(QStringLiteral("cod_niv"), {level});
}

LevelRules::NewLevel LevelRules::checkNewLevel(const QString &text)
{
    if (text.trimmed().isEmpty())
        return NewLevel::Empty;
    // Text that is not a number converts to 0, so it is refused as invalid along with negatives.
    const int level = text.trimmed().toInt();
    if (level <= 0) {
        Messages::plain(QStringLiteral("Nível inválido!"));
        return NewLevel::Refused;
    }
    if (levelExists(level)) {
        Messages::plain(QStringLiteral("Nível já cadastrado!"));
        return NewLevel::Refused;
    }
    return NewLevel::Free;
}

bool LevelRules::insert(int level, const QList<ModuleRow> &rows)
{
    if (level <= 0) {
        Messages::plain(QStringLiteral("Nível inválido!"));
        return false;
    }
    // The semaphore is declared before the transaction, so the transaction has committed or rolled
    // back before the lock is released.
    const Semaphore semaphore;
    if (!semaphore)
        return false;
    Progress::show(QStringLiteral("Aguarde... gravando dados..."));
    try {
        FileTransaction t(dir(), kTable);
        const QString code = t.col(QStringLiteral("cod_niv"));
        // The level is checked again inside the transaction, since another computer may have saved
        // it after checkNewLevel.
        if (!t.rows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(t.table(), code), {level}).isEmpty()) {
            Messages::plain(QStringLiteral("Nível já cadastrado!"));
            return false;
        }
        // num_niv continues from the table's highest, 0 when it is empty: with highest 12 and
        // three modules the new records get 13, 14 and 15.
        const int highest = t.scalar(QStringLiteral("SELECT ifnull(max(%1), 0) FROM %2")
                                         .arg(t.col(QStringLiteral("num_niv")), t.table()))
                                .toInt();
        for (int i = 0; i < rows.size(); ++i)
            t.insert({{QStringLiteral("num_niv"), highest + i + 1},
                      {QStringLiteral("cod_niv"), level},
                      {QStringLiteral("mod_niv"), rows[i].module},
                      {QStringLiteral("ace_niv"), rightsText(rows[i])}});
        t.commit();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao gravar nível: "), e.message());
        return false;
    }
    return true;
}

bool LevelRules::change(int level, const QList<ModuleRow> &rows)
{
    const Semaphore semaphore;
    if (!semaphore)
        return false;
    Progress::show(QStringLiteral("Aguarde... gravando dados..."));
    try {
        FileTransaction t(dir(), kTable);
        const QString code = t.col(QStringLiteral("cod_niv"));
        const QString module = t.col(QStringLiteral("mod_niv"));
        // A level with no records ends with a warning, before anything is written.
        if (t.rows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(t.table(), code), {level}).isEmpty()) {
            Messages::warning(QStringLiteral("Registro não encontrado!"));
            return false;
        }
        int next = t.scalar(QStringLiteral("SELECT ifnull(max(%1), 0) FROM %2")
                                .arg(t.col(QStringLiteral("num_niv")), t.table()))
                       .toInt();
        for (const ModuleRow &row : rows) {
            // The module is compared in its stored form, so a code the column pads or converts
            // still finds its record.
            const QList<QVariantList> found =
                t.rows(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ? AND %3 = ?").arg(t.table(), code, module),
                       {level, t.stored(QStringLiteral("mod_niv"), row.module)});
            if (found.isEmpty()) {
                // A module added to TbMod since the level was saved.
                t.insert({{QStringLiteral("num_niv"), ++next},
                          {QStringLiteral("cod_niv"), level},
                          {QStringLiteral("mod_niv"), row.module},
                          {QStringLiteral("ace_niv"), rightsText(row)}});
                continue;
            }
            // A record held in edit elsewhere stops the whole change.
            if (!t.holdRecord(found[0][0].toLongLong())) {
                Messages::error(QStringLiteral("Não foi possível travar registro para alteração. Processo cancelado!"));
                // Returning without commit undoes the inserts and updates made for earlier modules
                // and lets the held records go.
                return false;
            }
            // Only the rights are rewritten; number, level and module stay as they were.
            t.update(found[0][0].toLongLong(), {{QStringLiteral("ace_niv"), rightsText(row)}});
        }
        t.commit();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao gravar nível: "), e.message());
        return false;
    }
    return true;
}

bool LevelRules::deletable(int level)
{
    const auto opr = cursor(dir(), QStringLiteral("TbOpr"));
    // An operator still assigned to the level stops the deletion and is named in the message.
    if (!opr->locate(QStringLiteral("niv_opr"), {level}))
        return true;
    Messages::plain(QStringLiteral("Este nível está vinculado ao operador ") + opr->asString(QStringLiteral("nom_opr")).trimmed()
                    + QStringLiteral(".") + QStringLiteral("\r\n") + QStringLiteral("Exclusão impossível!"));
    return false;
}

bool LevelRules::remove(int level)
{
    const Semaphore semaphore;
    if (!semaphore)
        return false;
    Progress::show(QStringLiteral("Aguarde.. excluindo nível..."));
    // An operator given this level since the question keeps it.
    if (!deletable(level))
        return false;
    try {
        FileTransaction t(dir(), kTable);
        const QList<QVariantList> found = t.rows(
            QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(t.table(), t.col(QStringLiteral("cod_niv"))), {level});
        if (found.isEmpty()) {
            Messages::warning(QStringLiteral("Registro não encontrado!"));
            return false;
        }
        // Every record of the level must be held before anything is deleted, so one held elsewhere
        // leaves all of them in place.
        for (const QVariantList &row : found)
            if (!t.holdRecord(row[0].toLongLong())) {
                Messages::error(QStringLiteral("Não foi possível excluir um registro do nível desejado!"));
                return false;
            }
        t.run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.table(), t.col(QStringLiteral("cod_niv"))), {level});
        t.commit();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao excluir nível: "), e.message());
        return false;
    }
    return true;
}

int LevelRules::levelCount()
{
    const auto niv = cursor(dir(), kTable);
    // An empty table gives 0 without asking for a record count.
    return niv->isEmpty() ? 0 : niv->recordCount();
}
