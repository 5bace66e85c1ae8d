#include "clients/ClientStore.h"

#include "clients/ClientFields.h"
#include "core/RecordLocking.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace {

using ClientFields::Field;

constexpr qlonglong kHighestCode = 99999999;

const QString kCli = QStringLiteral("TbCli");
const QString kCli2 = QStringLiteral("TbCli2");
const QString kSitua = QStringLiteral("TbSitua");
const QString kFor = QStringLiteral("TbFor");

// The supplier's columns filled from the client's: "<prefix>_for" <- "<prefix>_cli".
const char *const kSupplierPrefixes[] = {"nom", "fan", "end", "num", "com", "bai", "cid", "uf",
                                         "cep", "tel", "fax", "cgc", "ins", "cpf", "sac", "con",
                                         "ema", "sit", "pai", "rur", "ani", "cad", "atu"};

// One table file as this connection reaches it: its schema-qualified name
// and its columns as the file spells them.
struct FileTable
{
    QString sql;
    QHash<QString, FieldDef> fields; // lower-case name -> column

    void read(const QString &path, const QString &schema)
    {
        const TableDef def = TableFile::readDefinition(path);
        sql = schema + QLatin1Char('.') + SqlText::quote(def.name);
        for (const FieldDef &f : def.fields)
            fields.insert(f.name.toLower(), f);
    }
    bool has(const QString &name) const { return fields.contains(name.toLower()); }
    FieldDef def(const QString &name) const
    {
        const auto it = fields.constFind(name.toLower());
        if (it == fields.constEnd())
            throw DbError(QStringLiteral("Campo %1 não existe em %2").arg(name, sql));
        return *it;
    }
    QString col(const QString &name) const { return SqlText::quote(def(name).name); }
};

// The stored form of value for column, refusing what the column would cut
// or cannot take: a checked record never gets there.
QVariant stored(const FieldDef &column, const QVariant &value)
{
    const auto v = FieldCodec::toStorage(column, value);
    if (!v)
        throw DbError(QStringLiteral("Valor inválido para o campo %1: %2").arg(column.name, value.toString()));
    if (column.kind == FieldKind::Text && column.size > 0 && value.toString().size() > column.size)
        throw DbError(QStringLiteral("Valor longo demais para o campo %1 (%2 caracteres): %3")
                          .arg(column.name)
                          .arg(column.size)
                          .arg(value.toString()));
    return *v;
}

bool sameStored(const FieldDef &column, const QVariant &raw, const QVariant &loaded)
{
    const auto mine = FieldCodec::toStorage(column, loaded);
    if (!mine)
        return false;
    if (raw.isNull() || mine->isNull())
        return raw.isNull() == mine->isNull();
    if (FieldCodec::isNumeric(column.kind))
        return std::fabs(raw.toDouble() - mine->toDouble()) < 1e-6;
    return raw.toString() == mine->toString();
}

// The semaphores of the operation, given back at the end of its scope.
class Semaphores
{
public:
    explicit Semaphores(const QStringList &names) : names_(names), held_(RecordLocking::lock(names)) {}
    ~Semaphores()
    {
        if (held_)
            RecordLocking::unlock(names_);
    }
    explicit operator bool() const { return held_; }

private:
    QStringList names_;
    bool held_;
};

// A write transaction, rolled back unless committed.
class Transaction
{
public:
    explicit Transaction(SqlConnection &db) : db_(db) { db_.beginWrite(); }
    ~Transaction()
    {
        if (!done_)
            db_.rollback();
    }
    void commit()
    {
        db_.commit();
        done_ = true;
    }

private:
    SqlConnection &db_;
    bool done_ = false;
};

QString cliField(const Field &f) { return QString::fromLatin1(f.name); }

ClientStore::Outcome refused(ClientStore::Result result)
{
    ClientStore::Outcome out;
    out.result = result;
    return out;
}

} // namespace

struct ClientStore::Impl
{
    QString dir;
    std::unique_ptr<SqlConnection> db;
    FileTable cli, cli2, situa, supplier;
    QHash<QString, QSqlQuery> queries;

    // A prepared statement kept for the life of the store (an import runs
    // the same few thousands of times).
    QSqlQuery &query(const QString &sql)
    {
        auto it = queries.find(sql);
        if (it == queries.end())
            it = queries.insert(sql, db->prepare(sql));
        return *it;
    }
    // The first row's columns, the statement finished so that it holds no
    // read lock; empty without rows.
    QVariantList first(const QString &sql, const QVariantList &values)
    {
        QSqlQuery &q = query(sql);
        db->run(q, values);
        QVariantList row;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
        q.finish();
        return row;
    }
    void run(const QString &sql, const QVariantList &values)
    {
        QSqlQuery &q = query(sql);
        db->run(q, values);
        q.finish();
    }

    QString codeCol() const { return cli.col(QStringLiteral("cod_cli")); }

    int highestCode()
    {
        return first(QStringLiteral("SELECT ifnull(max(%1), 0) FROM %2").arg(codeCol(), cli.sql), {}).value(0).toInt();
    }
    bool codeExists(qlonglong code)
    {
        return !first(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(cli.sql, codeCol()), {code}).isEmpty();
    }
    // Another client than except holding value in field.
    Other other(const QString &field, const QVariant &value, qlonglong except)
    {
        const QVariantList row = first(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? AND %1 <> ? ORDER BY %1 LIMIT 1")
                                           .arg(codeCol(), cli.col(QStringLiteral("nom_cli")), cli.sql, cli.col(field)),
                                       {value, except});
        if (row.isEmpty())
            return {};
        return {row.at(0).toInt(), row.at(1).toString()};
    }

    void ensureSituation(const QString &situation)
    {
        if (situation.isEmpty())
            return;
        const QString name = situa.col(QStringLiteral("Nom_Situa"));
        const QString type = situa.col(QStringLiteral("Tip_Situa"));
        const QVariant text = stored(situa.def(QStringLiteral("Nom_Situa")), situation);
        if (!first(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = 'C' LIMIT 1").arg(situa.sql, name, type), {text}).isEmpty())
            return;
        const QString code = situa.col(QStringLiteral("Cod_Situa"));
        run(QStringLiteral("INSERT INTO %1 (%2, %3, %4) SELECT ifnull(max(%2), 0) + 1, ?, 'C' FROM %1").arg(situa.sql, code, name, type),
            {text});
    }

    int appendSupplier(const ClientRecord &r)
    {
        const QString code = supplier.col(QStringLiteral("cod_for"));
        const int next = first(QStringLiteral("SELECT ifnull(max(%1), 0) + 1 FROM %2").arg(code, supplier.sql), {}).value(0).toInt();
        QStringList columns{code};
        QVariantList values{next};
        for (const char *prefix : kSupplierPrefixes) {
            const QString target = QString::fromLatin1(prefix) + QStringLiteral("_for");
            if (!supplier.has(target))
                continue;
            columns << supplier.col(target);
            values << stored(supplier.def(target), r.value(QString::fromLatin1(prefix) + QStringLiteral("_cli")));
        }
        run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(supplier.sql, columns.join(QLatin1String(", ")), QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", "))),
            values);
        return next;
    }

    // The complement's row: the record's fields, or an empty row.
    void appendComplement(qlonglong code, const ClientRecord &r, bool withFields)
    {
        if (!complementInsert_) {
            InsertPlan plan;
            plan.columns << PlannedColumn{QStringLiteral("Cod_cli"), cli2.def(QStringLiteral("Cod_cli")), false};
            for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f)
                if (f->table == ClientFields::Table::Cli2 && cli2.has(cliField(*f)))
                    plan.columns << PlannedColumn{cliField(*f), cli2.def(cliField(*f)), true};
            plan.sql = insertSql(cli2, plan);
            complementInsert_ = plan;
        }
        QVariantList values;
        for (const PlannedColumn &c : complementInsert_->columns)
            values << (!c.field ? QVariant(code) : withFields ? stored(c.def, r.value(c.name)) : QVariant());
        run(complementInsert_->sql, values);
    }

    // The columns an insert writes, found once: an import runs it many times.
    struct PlannedColumn
    {
        QString name;
        FieldDef def;
        bool field; // a client field of the record; else set by the store
    };
    struct InsertPlan
    {
        QList<PlannedColumn> columns;
        QString sql;
    };
    std::optional<InsertPlan> clientInsert_, complementInsert_;

    static QString insertSql(const FileTable &table, const InsertPlan &plan)
    {
        QStringList names;
        for (const PlannedColumn &c : plan.columns)
            names << SqlText::quote(c.def.name);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table.sql, names.join(QLatin1String(", ")), QStringList(names.size(), QStringLiteral("?")).join(QLatin1String(", ")));
    }

    const InsertPlan &clientInsert()
    {
        if (!clientInsert_) {
            InsertPlan plan;
            for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f)
                if (f->table == ClientFields::Table::Cli && f->kind != ClientFields::Kind::Code && qstrcmp(f->name, "for_cli") != 0
                    && cli.has(cliField(*f)))
                    plan.columns << PlannedColumn{cliField(*f), cli.def(cliField(*f)), true};
            // Set by the store: lcu_cli and ven_cli 0, cct_cli empty.
            for (const char *name : {"cod_cli", "for_cli", "edr_cli", "lcu_cli", "ven_cli", "cct_cli"})
                if (cli.has(QString::fromLatin1(name)))
                    plan.columns << PlannedColumn{QString::fromLatin1(name), cli.def(QString::fromLatin1(name)), false};
            plan.sql = insertSql(cli, plan);
            clientInsert_ = plan;
        }
        return *clientInsert_;
    }

    // The supplier a record links to when the options do not: its own for_cli.
    static int recordSupplier(const ClientRecord &r) { return r.value(QStringLiteral("for_cli")).toInt(); }

    Outcome insertOne(const ClientRecord &r, qlonglong code, const Options &o)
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
        int supplierCode = o.supplierLink ? o.supplier : recordSupplier(r);
        if (o.newSupplier) {
            supplierCode = 0;
        } else if (supplierCode != 0) {
            const Other holder = other(QStringLiteral("for_cli"), supplierCode, 0);
            if (holder.code != 0) {
                out.result = Result::SupplierTaken;
                out.otherCode = holder.code;
                out.otherName = holder.name;
                return out;
            }
        }
        if (o.newSupplier)
            supplierCode = appendSupplier(r);

        const InsertPlan &plan = clientInsert();
        QVariantList values;
        values.reserve(plan.columns.size());
        for (const PlannedColumn &c : plan.columns) {
            QVariant value;
            if (c.field)
                value = r.value(c.name);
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
        run(plan.sql, values);
        appendComplement(code, r, o.complement);
        ensureSituation(r.value(QStringLiteral("sit_cli")).toString().trimmed());
        out.code = int(code);
        return out;
    }

    // The complete address from the record's street, number and complement,
    // or the stored ones for those it does not give.
    static QString edr(const ClientRecord &r, const QVariantMap &row)
    {
        const auto part = [&](const char *name) {
            const QString field = QString::fromLatin1(name);
            return r.has(field) ? r.value(field).toString() : row.value(field).toString();
        };
        return ClientFields::completeAddress(part("end_cli"), part("num_cli"), part("com_cli"));
    }

    // The row's columns as stored, by lower-case name; empty without the row.
    QVariantMap storedRow(const FileTable &table, const QString &keyColumn, qlonglong code)
    {
        QSqlQuery &q = query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table.sql, table.col(keyColumn)));
        db->run(q, {code});
        QVariantMap row;
        if (q.next()) {
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                row.insert(rec.fieldName(i).toLower(), q.value(i));
        }
        q.finish();
        return row;
    }
};

ClientStore::ClientStore(const QString &centralDir) : d_(std::make_unique<Impl>())
{
    d_->dir = centralDir;
    const QString cliPath = TableFile::path(centralDir, kCli);
    const QString attached[][2] = {{kCli2, QStringLiteral("cli2")}, {kSitua, QStringLiteral("situa")}, {kFor, QStringLiteral("forn")}};
    for (const QString &path : {cliPath, TableFile::path(centralDir, kCli2), TableFile::path(centralDir, kSitua), TableFile::path(centralDir, kFor)})
        if (!QFileInfo(path).isFile())
            throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(path));
    d_->cli.read(cliPath, QStringLiteral("main"));
    d_->cli2.read(TableFile::path(centralDir, kCli2), attached[0][1]);
    d_->situa.read(TableFile::path(centralDir, kSitua), attached[1][1]);
    d_->supplier.read(TableFile::path(centralDir, kFor), attached[2][1]);
    d_->db = std::make_unique<SqlConnection>(cliPath);
    for (const auto &[name, schema] : attached) {
        QSqlQuery q = d_->db->prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
        d_->db->run(q, {TableFile::path(centralDir, name)});
    }
}

ClientStore::~ClientStore()
{
    // Statements go before their connection.
    if (d_)
        d_->queries.clear();
}

ClientStore::Outcome ClientStore::insert(const ClientRecord &record, int code, const Options &options)
{
    const Semaphores held({kCli, kSitua});
    if (!held)
        return refused(Result::Busy);
    Transaction tx(*d_->db);
    const Outcome out = d_->insertOne(record, code, options);
    if (out.result == Result::Written)
        tx.commit();
    return out;
}

struct ClientStore::Batch::State
{
    State(Impl &store, bool typed) : d(store), typedCodes(typed), held({kCli, kSitua})
    {
        if (held)
            tx.emplace(*d.db);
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
        code = typed.isEmpty() ? 0 : typed.toLongLong(&ok);
        if (!ok || (!typed.isEmpty() && code < 1))
            return refused(Result::CodeInvalid);
    }
    return s_->d.insertOne(r, code, options);
}

void ClientStore::Batch::commit()
{
    if (begun()) {
        s_->tx->commit();
        s_->tx.reset();
    }
}

std::unique_ptr<ClientStore::Batch> ClientStore::beginBatch(bool typedCodes)
{
    return std::unique_ptr<Batch>(new Batch(*d_, typedCodes));
}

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
    for (const char *name : {"edr_cli", "lcu_cli", "ven_cli", "cct_cli"})
        put(d_->cli, row, QString::fromLatin1(name));
    return out;
}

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
    if (linkGiven && supplierCode != 0) {
        const Other holder = d.other(QStringLiteral("for_cli"), supplierCode, code);
        if (holder.code != 0) {
            out.result = Result::SupplierTaken;
            out.otherCode = holder.code;
            out.otherName = holder.name;
            return out;
        }
    }

    QStringList sets;
    QVariantList values;
    for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f) {
        const QString name = cliField(*f);
        if (f->table != ClientFields::Table::Cli || f->kind == ClientFields::Kind::Code || name == QLatin1String("for_cli")
            || !record.has(name) || !d.cli.has(name))
            continue;
        sets << d.cli.col(name) + QStringLiteral(" = ?");
        values << stored(d.cli.def(name), record.value(name));
    }
    if (linkGiven && d.cli.has(QStringLiteral("for_cli"))) {
        sets << d.cli.col(QStringLiteral("for_cli")) + QStringLiteral(" = ?");
        values << QVariant(qlonglong(supplierCode));
    }
    if (d.cli.has(QStringLiteral("edr_cli"))) {
        sets << d.cli.col(QStringLiteral("edr_cli")) + QStringLiteral(" = ?");
        values << stored(d.cli.def(QStringLiteral("edr_cli")), Impl::edr(record, row));
    }
    values << code;
    d.run(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(d.cli.sql, sets.join(QLatin1String(", ")), d.codeCol()), values);

    if (row2.isEmpty()) {
        d.appendComplement(code, record, options.complement);
    } else if (options.complement) {
        QStringList sets2;
        QVariantList values2;
        for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f) {
            const QString name = cliField(*f);
            if (f->table != ClientFields::Table::Cli2 || !record.has(name) || !d.cli2.has(name))
                continue;
            sets2 << d.cli2.col(name) + QStringLiteral(" = ?");
            values2 << stored(d.cli2.def(name), record.value(name));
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

ClientStore::Result ClientStore::remove(int code, const QList<QPair<QString, QString>> &siblings)
{
    Impl &d = *d_;
    // Sibling files are attached for this delete only (not inside a transaction).
    struct Attached
    {
        SqlConnection &db;
        QStringList schemas;
        ~Attached()
        {
            for (const QString &s : schemas) {
                try {
                    db.exec(QStringLiteral("DETACH DATABASE ") + s);
                } catch (const DbError &) {
                }
            }
        }
    } attached{*d.db, {}};
    QStringList deletes;
    for (const auto &[table, column] : siblings) {
        const QString path = TableFile::path(d.dir, table);
        if (!QFileInfo(path).isFile())
            continue;
        const QString schema = QStringLiteral("sib%1").arg(attached.schemas.size());
        FileTable sibling;
        sibling.read(path, schema);
        QSqlQuery q = d.db->prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
        d.db->run(q, {path});
        attached.schemas << schema;
        deletes << QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(sibling.sql, sibling.col(column));
    }
    const Semaphores held({kCli});
    if (!held)
        return Result::Busy;
    Transaction tx(*d.db);
    if (!d.codeExists(code))
        return Result::NotFound;
    for (const QString &sql : deletes) {
        QSqlQuery q = d.db->prepare(sql);
        d.db->run(q, {code});
    }
    d.run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(d.cli2.sql, d.cli2.col(QStringLiteral("Cod_cli"))), {code});
    d.run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(d.cli.sql, d.codeCol()), {code});
    tx.commit();
    return Result::Written;
}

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

int ClientStore::nextCode() { return d_->highestCode() + 1; }
