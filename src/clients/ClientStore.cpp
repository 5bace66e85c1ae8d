/*
 * Writes client rows through a ClientTables::Link. insert, change, remove and registerSituation
 * each take the table semaphores they need, open a Transaction on the link and commit only on the
 * path that succeeds. Refusals come back as an Outcome or Result, while database errors propagate
 * as DbError. Impl::insertOne is shared by single inserts and Batch, which holds the semaphores
 * and one transaction across many records and records the highest code written in batchHighest.
 * snapshot gives the stored values that change later compares with, to find an edit made
 * elsewhere.
 */
#include "clients/ClientStore.h"

#include "clients/ClientTables.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"

using namespace ClientTables;

namespace {

// Fields written only when the record gives them (their application is
// installed); a record without them leaves the column empty.
bool writtenWhenGiven(const QString &field) { return field == QLatin1String("ret_cli"); }

// An Outcome carrying only the refusal, with every other member left at its default.
ClientStore::Outcome refused(ClientStore::Result result)
{
    ClientStore::Outcome out;
    out.result = result;
    return out;
}

} // namespace

// Code 0 asks for one more than the highest stored code, so highest 120 gives 121. A given code
// must lie in 1..kHighestCode and be unused. The checks run code, internal code, then supplier,
// and a refusal returns before anything is written. With newSupplier the supplier row is appended
// first and its code linked. Otherwise the linked supplier is checked, taken from options when
// linking is on and from the record when it is off.
ClientStore::Outcome ClientStore::Impl::insertOne(const ClientRecord &r, qlonglong code, const Options &o)
{
    Outcome out;
    if (code == 0) {
        code = highestCode() + 1;
    } else if (code < 1 || code > kHighestCode) {
        out.result = Result::CodeInvalid;
        return out;
    } else if (codeExists(code)) {
        out.result = Result::CodeTaken;
        out.code = int(code);
        return out;
    }
    const QString internal = r.value(QStringLiteral("cdi_cli")).toString().trimmed();
    if (!internal.isEmpty() && other(QStringLiteral("cdi_cli"), internal, 0).code != 0) {
        out.result = Result::InternalCodeTaken;
        return out;
    }
    int supplierCode = 0;
    if (!o.newSupplier) {
        supplierCode = o.supplierLink ? o.supplier : recordSupplier(r);
        Outcome supplierRefused = checkSupplier(supplierCode, 0, true);
        if (supplierRefused.result != Result::Written)
            return supplierRefused;
    } else {
        supplierCode = appendSupplier(r);
    }

    // Values follow the plan's column order. A column mapped to a field takes the record's value,
    // except that ret_cli is null when the record lacks it. Unmapped columns get the generated
    // code, the supplier code, edr, lcu_cli 0.0 and ven_cli 0. Any other unmapped column gets a
    // null QVariant passed through stored.
    const InsertPlan &plan = clientInsert();
    QVariantList values;
    values.reserve(plan.columns.size());
    for (const PlannedColumn &c : plan.columns) {
        QVariant value;
        if (c.field)
            value = r.has(*c.field) || !writtenWhenGiven(c.name) ? r.value(*c.field) : QVariant();
        else if (c.name == QLatin1String("cod_cli"))
            value = code;
        else if (c.name == QLatin1String("for_cli"))
            value = supplierCode;
        else if (c.name == QLatin1String("edr_cli"))
            value = edr(r, {});
        else if (c.name == QLatin1String("lcu_cli"))
            value = 0.0;
        else if (c.name == QLatin1String("ven_cli"))
            value = 0;
        values << stored(c.def, value);
    }
    append(plan, withKeys(plan, values));
    // batchHighest is set only inside a batch, where it rises to each code written.
    if (batchHighest)
        batchHighest = qMax(*batchHighest, code);
    // The carried flags, the complement row and the situation list are written after the client
    // row, in the same transaction.
    writeCarried(code, o.carried);
    appendComplement(code, r, o.complement);
    ensureSituation(r.value(QStringLiteral("sit_cli")).toString().trimmed());
    out.code = int(code);
    return out;
}

ClientStore::ClientStore(const QString &centralDir) : d_(std::make_unique<Impl>())
{
    d_->dir = centralDir;
    d_->db = Link::open(centralDir, &d_->cli, &d_->cli2, &d_->situa, &d_->supplier);
}

ClientStore::~ClientStore() = default;

ClientStore::Outcome ClientStore::insert(const ClientRecord &record, int code, const Options &options)
{
    // The client and situation semaphores are taken before the transaction. If they can't be held,
    // Busy is returned with nothing written. Any refusal from insertOne leaves the transaction
    // uncommitted.
    const Semaphores held({kCli, kSitua});
    if (!held)
        return refused(Result::Busy);
    Transaction tx(*d_->db);
    const Outcome out = d_->insertOne(record, code, options);
    if (out.result == Result::Written)
        tx.commit();
    return out;
}

// Holds the semaphores for the whole batch. If they can't be held, tx stays empty, begun() is
// false and every add returns Busy. Otherwise the link switches to batching, one transaction opens
// and batchHighest starts from the stored highest code. A failure during these steps undoes them
// and rethrows.
struct ClientStore::Batch::State
{
    State(Impl &store, bool typed) : d(store), typedCodes(typed), held({kCli, kSitua})
    {
        if (!held)
            return;
        try {
            d.db->batchBegins();
            tx.emplace(*d.db);
            d.batchHighest = d.highestCode();
        } catch (...) {
            restore();
            throw;
        }
    }
    ~State() { restore(); }

    // The link as it was before the batch, its transaction ended first.
    void restore() noexcept
    {
        d.batchHighest.reset();
        // A committed batch has already reset tx, so this only ends a transaction that was never
        // committed.
        tx.reset();
        d.db->batchEnds();
    }

    Impl &d;
    bool typedCodes;
    Semaphores held;
    std::optional<Transaction> tx;
};

ClientStore::Batch::Batch(Impl &store, bool typedCodes) : s_(std::make_unique<State>(store, typedCodes)) {}
ClientStore::Batch::~Batch() = default;

bool ClientStore::Batch::begun() const { return s_->tx.has_value(); }

ClientStore::Outcome ClientStore::Batch::add(const ClientRecord &r, const Options &options)
{
    if (!begun())
        return refused(Result::Busy);
    // A typed code that is not a number is refused here, not read as 0.
    qlonglong code = 0;
    if (s_->typedCodes) {
        bool ok = true;
        const QString typed = r.text(QStringLiteral("cod_cli")).trimmed();
        // An empty typed code means automatic numbering (0). Text such as "abc", "0" or "-5" is
        // refused as CodeInvalid.
        code = typed.isEmpty() ? 0 : typed.toLongLong(&ok);
        if (!ok || (!typed.isEmpty() && code < 1))
            return refused(Result::CodeInvalid);
    }
    return s_->d.insertOne(r, code, options);
}

void ClientStore::Batch::commit()
{
    // A second call does nothing because tx is reset. Refused records wrote nothing, so only the
    // accepted ones are committed together.
    if (begun()) {
        s_->tx->commit();
        s_->tx.reset();
    }
}

std::unique_ptr<ClientStore::Batch> ClientStore::beginBatch(bool typedCodes)
{
    return std::unique_ptr<Batch>(new Batch(*d_, typedCodes));
}

// Returns one Outcome per record in input order, and progress receives the count done after each
// record. If the semaphores are busy, every Outcome is Busy and commit does nothing.
QList<ClientStore::Outcome> ClientStore::insertBatch(const QList<ClientRecord> &records, bool typedCodes, const Options &options,
                                                     const std::function<void(int done)> &progress)
{
    QList<Outcome> outcomes;
    const std::unique_ptr<Batch> batch = beginBatch(typedCodes);
    for (const ClientRecord &r : records) {
        outcomes << batch->add(r, options);
        if (progress)
            progress(int(outcomes.size()));
    }
    batch->commit();
    return outcomes;
}

// Gives an empty map when the client row does not exist. Otherwise each field is stored under its
// defined column name, decoded by FieldCodec. Complement fields appear only when the cli2 row
// exists, and fields a table lacks are skipped. edr_cli through Uni_cli are added so that change
// compares them as well.
QVariantMap ClientStore::snapshot(int code)
{
    const QVariantMap row = d_->storedRow(d_->cli, QStringLiteral("cod_cli"), code);
    if (row.isEmpty())
        return {};
    const QVariantMap row2 = d_->storedRow(d_->cli2, QStringLiteral("Cod_cli"), code);
    QVariantMap out;
    const auto put = [&](const FileTable &table, const QVariantMap &from, const QString &name) {
        if (table.has(name))
            out.insert(table.def(name).name, FieldCodec::fromStorage(table.def(name).kind, from.value(name.toLower())));
    };
    for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f) {
        if (f->table == ClientFields::Table::Cli)
            put(d_->cli, row, cliField(*f));
        else if (!row2.isEmpty())
            put(d_->cli2, row2, cliField(*f));
    }
    for (const char *name : {"edr_cli", "lcu_cli", "ven_cli", "cct_cli", "Vis_cli", "Uni_cli"})
        put(d_->cli, row, QString::fromLatin1(name));
    return out;
}

// Refuses with NotFound when the row is gone. It refuses with ChangedMeanwhile when any loaded
// value other than ass_opr differs from the stored one under sameStored; keys found in neither
// table are ignored. The internal code is checked only when it differs from the stored one. The
// supplier is checked only when linking is on or the record carries for_cli.
ClientStore::Outcome ClientStore::change(int code, const ClientRecord &record, const QVariantMap &loaded, const Options &options)
{
    const Semaphores held({kCli, kSitua});
    if (!held)
        return refused(Result::Busy);
    Impl &d = *d_;
    Transaction tx(*d.db);
    Outcome out;
    out.code = code;
    const QVariantMap row = d.storedRow(d.cli, QStringLiteral("cod_cli"), code);
    if (row.isEmpty()) {
        out.result = Result::NotFound;
        return out;
    }
    const QVariantMap row2 = d.storedRow(d.cli2, QStringLiteral("Cod_cli"), code);
    for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it) {
        const QString key = it.key().toLower();
        if (key == QLatin1String("ass_opr"))
            continue;
        const bool same = d.cli.has(key)    ? sameStored(d.cli.def(key), row.value(key), it.value())
                          : d.cli2.has(key) ? sameStored(d.cli2.def(key), row2.value(key), it.value())
                                            : true;
        if (!same) {
            out.result = Result::ChangedMeanwhile;
            return out;
        }
    }

    const QString internal = record.value(QStringLiteral("cdi_cli")).toString().trimmed();
    if (record.has(QStringLiteral("cdi_cli")) && !internal.isEmpty()
        && internal != row.value(QStringLiteral("cdi_cli")).toString().trimmed()
        && d.other(QStringLiteral("cdi_cli"), internal, code).code != 0) {
        out.result = Result::InternalCodeTaken;
        return out;
    }
    const bool linkGiven = options.supplierLink || record.has(QStringLiteral("for_cli"));
    const int supplierCode = options.supplierLink ? options.supplier : Impl::recordSupplier(record);
    if (linkGiven) {
        // A supplier kept as stored is not looked for again in TbFor.
        const bool kept = supplierCode == row.value(QStringLiteral("for_cli")).toInt();
        // The last argument is false for a kept supplier, so only a changed link is looked up. A
        // refusal is stamped with this client's code.
        Outcome supplierRefused = d.checkSupplier(supplierCode, code, !kept);
        if (supplierRefused.result != Result::Written) {
            supplierRefused.code = code;
            return supplierRefused;
        }
    }

    // Only fields the record carries are updated. Codes and for_cli are skipped in this loop;
    // for_cli is set from the link decision. edr_cli is always recomputed from the record and the
    // stored row.
    QStringList sets;
    QVariantList values;
    for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f) {
        const QString name = cliField(*f);
        if (f->table != ClientFields::Table::Cli || f->kind == ClientFields::Kind::Code || name == QLatin1String("for_cli")
            || !record.has(name) || !d.cli.has(name))
            continue;
        Impl::set(d.cli, name, stored(d.cli.def(name), record.value(name)), sets, values);
    }
    if (linkGiven && d.cli.has(QStringLiteral("for_cli"))) {
        Impl::set(d.cli, QStringLiteral("for_cli"), QVariant(qlonglong(supplierCode)), sets, values);
    }
    if (d.cli.has(QStringLiteral("edr_cli"))) {
        Impl::set(d.cli, QStringLiteral("edr_cli"), stored(d.cli.def(QStringLiteral("edr_cli")), Impl::edr(record, row)), sets, values);
    }
    values << code;
    d.run(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(d.cli.sql, sets.join(QLatin1String(", ")), d.codeCol()), values);
    d.writeCarried(code, options.carried);

    // A missing complement row is appended, with options.complement passed on. An existing one is
    // updated only when options.complement is set, and only with the fields the record has.
    if (row2.isEmpty()) {
        d.appendComplement(code, record, options.complement);
    } else if (options.complement) {
        QStringList sets2;
        QVariantList values2;
        for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f) {
            const QString name = cliField(*f);
            if (f->table != ClientFields::Table::Cli2 || !record.has(name) || !d.cli2.has(name))
                continue;
            Impl::set(d.cli2, name, stored(d.cli2.def(name), record.value(name)), sets2, values2);
        }
        if (!sets2.isEmpty()) {
            values2 << code;
            d.run(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                      .arg(d.cli2.sql, sets2.join(QLatin1String(", ")), d.cli2.col(QStringLiteral("Cod_cli"))),
                  values2);
        }
    }
    if (record.has(QStringLiteral("sit_cli")))
        d.ensureSituation(record.value(QStringLiteral("sit_cli")).toString().trimmed());
    tx.commit();
    return out;
}

// Sibling tables are attached before the semaphore, and a table missing from the folder is
// skipped. Inside the transaction the sibling deletes run first, then the cli2 row, then the
// client row. Attached detaches the siblings on every return path, including Busy and NotFound.
ClientStore::Result ClientStore::remove(int code, const QList<QPair<QString, QString>> &siblings)
{
    Impl &d = *d_;
    // Sibling tables are reached for this delete only.
    struct Attached
    {
        Link &db;
        ~Attached() { db.detachSiblings(); }
    } attached{*d.db};
    QStringList deletes;
    for (const auto &[table, column] : siblings)
        if (const std::optional<FileTable> sibling = d.db->attachSibling(table))
            deletes << QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(sibling->sql, sibling->col(column));
    const Semaphores held({kCli});
    if (!held)
        return Result::Busy;
    Transaction tx(*d.db);
    if (!d.codeExists(code))
        return Result::NotFound;
    for (const QString &sql : deletes)
        d.db->runOnce(sql, {code});
    d.run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(d.cli2.sql, d.cli2.col(QStringLiteral("Cod_cli"))), {code});
    d.run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(d.cli.sql, d.codeCol()), {code});
    tx.commit();
    return Result::Written;
}

// A field not in the client table, or a value whose stored form is null, finds no one. Strings are
// trimmed before stored converts them to the column's type.
ClientStore::Other ClientStore::otherWith(const QString &field, const QVariant &value, int except)
{
    if (!d_->cli.has(field))
        return {};
    QVariant v = value;
    if (v.typeId() == QMetaType::QString)
        v = v.toString().trimmed();
    const QVariant key = stored(d_->cli.def(field), v);
    if (key.isNull())
        return {};
    return d_->other(field, key, except);
}

ClientStore::Result ClientStore::registerSituation(const QString &situation)
{
    const QString text = situation.trimmed();
    // A blank situation returns Written without touching the table or taking its semaphore.
    if (text.isEmpty())
        return Result::Written;
    const Semaphores held({kSitua});
    if (!held)
        return Result::Busy;
    Transaction tx(*d_->db);
    d_->ensureSituation(text);
    tx.commit();
    return Result::Written;
}

// Reads the highest stored code on each call. A code taken between this call and an insert is
// refused there as CodeTaken.
int ClientStore::nextCode() { return d_->highestCode() + 1; }
