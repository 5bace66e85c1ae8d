/*
 * Opens the four client tables and gives the store its row-level helpers: finding stored rows and
 * codes, checking suppliers, appending situations, suppliers and complement rows, and building the
 * insert statements for TbCli and TbCli2. Link::open picks a server session or a FileLink, a
 * SQLite connection on TbCli with the other three attached, whose first() keeps one prepared
 * Statement per SQL text. The Impl helpers build each SQL text once and cache it in rowReads,
 * clientInsert_ and complementInsert_. Every write of a text column with a hidden sort key also
 * writes that key, from SortKey::of, in the same statement.
 */
#include "clients/ClientTables.h"

#include "core/RecordLocking.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/SqlConnection.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cmath>

namespace ClientTables {

namespace {

// The supplier's columns filled from the client's: "<prefix>_for" <- "<prefix>_cli".
const char *const kSupplierPrefixes[] = {"nom", "fan", "end", "num", "com", "bai", "cid", "uf",
                                         "cep", "tel", "fax", "cgc", "ins", "cpf", "sac", "con",
                                         "ema", "sit", "pai", "rur", "ani", "cad", "atu"};

// A statement prepared once and run straight through SQLite: an import runs
// the same few a hundred thousand times, and the generic SQL layer's cost per
// bound value (a name made for each position) would be most of its time.
class Statement
{
public:
    Statement(SqlConnection &db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    // Binds values by position and runs the statement: the first row's
    // columns, empty without rows. The statement is reset before it answers,
    // so it holds no read lock. Engine failures throw DbError.
    QVariantList run(const QVariantList &values);

private:
    [[noreturn]] void fail();

    // A reference: a Statement must be finalized while its connection is still open, which is why
    // FileLink clears its statements first.
    SqlConnection &db_;
    QString sql_;
    sqlite3_stmt *statement_ = nullptr;
};

} // namespace

// Converts loaded through FieldCodec::toStorage and compares the result with raw. A loaded value
// that cannot be stored never counts as equal. Null matches only null. Numbers match within 1e-6,
// so 10.1 and 10.1000000001 are the same. Everything else is compared as text.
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

// The semaphores are requested on construction, and held_ records whether they were granted; the
// destructor unlocks only in that case, so a refused lock is never released.
Semaphores::Semaphores(const QStringList &names) : names_(names), held_(RecordLocking::lock(names)) {}

Semaphores::~Semaphores()
{
    if (held_)
        RecordLocking::unlock(names_);
}

Statement::Statement(SqlConnection &db, const QString &sql) : db_(db), sql_(sql)
{
    const QByteArray text = sql.toUtf8();
    // The UTF-8 text lives through the prepare, and its byte size is passed, so no terminator is
    // needed.
    if (sqlite3_prepare_v2(db_.handle(), text.constData(), int(text.size()), &statement_, nullptr) != SQLITE_OK)
        fail();
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// The message is read before the reset, and the statement is reset so it keeps no lock after the
// throw. The DbError names the file path and the SQL.
void Statement::fail()
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_.handle()));
    if (statement_)
        sqlite3_reset(statement_);
    throw DbError(QStringLiteral("%1 (arquivo %2)\nSQL: %3").arg(message, db_.path(), sql_));
}

// Parameters are numbered from 1, so value i goes to position i + 1. A null QVariant binds NULL
// whatever its type. Bool and every integer type bind as int64, and any type not listed binds as
// the UTF-8 text of toString().
QVariantList Statement::run(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        int rc = SQLITE_OK;
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType: rc = sqlite3_bind_null(statement_, i + 1); break;
        case QMetaType::Double: rc = sqlite3_bind_double(statement_, i + 1, v.toDouble()); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool: rc = sqlite3_bind_int64(statement_, i + 1, v.toLongLong()); break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes: the QByteArray is local and dies at
            // the end of the case, before the step.
            rc = sqlite3_bind_blob(statement_, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // The files keep UTF-8: converted here, SQLite need not.
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(statement_, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail();
    }
    QVariantList row;
    const int rc = sqlite3_step(statement_);
    // Only the first row is read; any further rows are dropped by the reset below.
    if (rc == SQLITE_ROW) {
        for (int i = 0, n = sqlite3_column_count(statement_); i < n; ++i) {
            switch (sqlite3_column_type(statement_, i)) {
            case SQLITE_INTEGER: row << QVariant(qlonglong(sqlite3_column_int64(statement_, i))); break;
            case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(statement_, i)); break;
            case SQLITE_NULL: row << QVariant(); break;
            case SQLITE_BLOB:
                row << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement_, i)), sqlite3_column_bytes(statement_, i)));
                break;
            default:
                // Text is read as UTF-16 to build the QString directly, and the byte count divided
                // by the size of a QChar gives the length (10 bytes give 5 characters).
                row << QVariant(QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(statement_, i)),
                                        sqlite3_column_bytes16(statement_, i) / int(sizeof(QChar))));
                break;
            }
        }
    } else if (rc != SQLITE_DONE) {
        fail();
    }
    // The reset runs even when a row was returned without stepping to SQLITE_DONE. Otherwise the
    // statement would stay active and keep its read lock until its next run.
    if (sqlite3_reset(statement_) != SQLITE_OK)
        fail();
    return row;
}

namespace {

// The files: TbCli's connection with the other three attached, the
// statements prepared once for the life of the store.
class FileLink final : public Link
{
public:
    // All four files are checked before anything is opened, so a missing table is reported by its
    // own path. Each FileTable is read under the schema name it will be reached by: "main" for
    // TbCli, and cli2, situa and forn for the attached files.
    FileLink(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier) : dir_(dir)
    {
        const QString cliPath = TableFile::path(dir, kCli);
        const QString attached[][2] = {{kCli2, QStringLiteral("cli2")}, {kSitua, QStringLiteral("situa")}, {kFor, QStringLiteral("forn")}};
        for (const QString &path : {cliPath, TableFile::path(dir, kCli2), TableFile::path(dir, kSitua), TableFile::path(dir, kFor)})
            if (!QFileInfo(path).isFile())
                throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(path));
        *cli = FileColumns::read(cliPath, QStringLiteral("main"));
        *cli2 = FileColumns::read(TableFile::path(dir, kCli2), attached[0][1]);
        *situa = FileColumns::read(TableFile::path(dir, kSitua), attached[1][1]);
        *supplier = FileColumns::read(TableFile::path(dir, kFor), attached[2][1]);
        db_ = std::make_unique<SqlConnection>(cliPath);
        // Each of the three other files is attached under its schema name, and sort keys are kept
        // for it.
        for (const auto &[name, schema] : attached) {
            QSqlQuery q = db_->prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
            db_->run(q, {TableFile::path(dir, name)});
            // Situations and suppliers are written by name: their keys too.
            db_->keepSortKeys(schema);
        }
    }
    ~FileLink() override
    {
        // Statements go before their connection.
        statements_.clear();
    }

    // SQL texts are cached by their exact text: the first call prepares, and later calls with the
    // same text reuse that prepared statement.
    QVariantList first(const QString &sql, const QVariantList &values) override
    {
        auto it = statements_.find(sql);
        if (it == statements_.end())
            it = statements_.insert(sql, std::make_shared<Statement>(*db_, sql));
        return (*it)->run(values);
    }
    // Goes through the generic SQL layer and prepares anew on every call, for statements that run
    // rarely, such as ATTACH.
    void runOnce(const QString &sql, const QVariantList &values) override
    {
        QSqlQuery q = db_->prepare(sql);
        db_->run(q, values);
    }
    void beginWrite() override { db_->beginWrite(); }
    void commit() override { db_->commit(); }
    void rollback() noexcept override { db_->rollback(); }

    // One transaction over many rows: a cache that holds what it changes
    // never spills to the file midway (every spill syncs the journal first).
    void batchBegins() override
    {
        // The previous cache sizes are saved in order, main first and then cli2, which is the
        // order batchEnds restores them by index. A negative cache_size is in KiB: 32768 KiB (32
        // MiB) for main and 8 MiB for cli2. Sort keys for TbCli inserts are then left to the
        // caller's own statements.
        for (const QString &schema : {QStringLiteral("main"), QStringLiteral("cli2")}) {
            cacheSizes_ << db_->scalar(QStringLiteral("PRAGMA %1.cache_size").arg(schema));
            db_->exec(QStringLiteral("PRAGMA %1.cache_size = %2").arg(schema).arg(schema == QLatin1String("main") ? -32768 : -8192));
        }
        db_->leaveInsertKeysToCaller(QStringLiteral("main"), kCli);
    }
    // The connection as it was before the batch (after its transaction: a
    // rollback would undo what is set back inside it).
    void batchEnds() noexcept override
    {
        // Restores TbCli's sort keys and each saved cache size, index 0 to main and 1 to cli2.
        // Being noexcept, it swallows engine errors.
        try {
            db_->keepSortKeys(QStringLiteral("main"));
            for (qsizetype i = 0; i < cacheSizes_.size(); ++i)
                db_->exec(QStringLiteral("PRAGMA %1.cache_size = %2").arg(i == 0 ? QStringLiteral("main") : QStringLiteral("cli2")).arg(cacheSizes_[i].toLongLong()));
        } catch (const DbError &) {
            // The store's own inserts write the keys anyway.
        }
        // Cleared so the next batch saves the sizes afresh instead of appending to stale ones.
        cacheSizes_.clear();
    }

    // Sibling files are attached for one delete only (never inside a transaction).
    std::optional<FileTable> attachSibling(const QString &table) override
    {
        const QString path = TableFile::path(dir_, table);
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        // Schemas are named sib0, sib1 and so on, by count, and stay unique until detachSiblings
        // empties the list. The file's columns are read under that name before it is attached.
        const QString schema = QStringLiteral("sib%1").arg(siblings_.size());
        FileTable sibling = FileColumns::read(path, schema);
        runOnce(QStringLiteral("ATTACH DATABASE ? AS ") + schema, {path});
        siblings_ << schema;
        return sibling;
    }
    void detachSiblings() noexcept override
    {
        // Every schema is detached in turn: a failure on one does not stop the rest.
        for (const QString &s : std::as_const(siblings_)) {
            try {
                db_->exec(QStringLiteral("DETACH DATABASE ") + s);
            } catch (const DbError &) {
            }
        }
        siblings_.clear();
    }

private:
    QString dir_;
    std::unique_ptr<SqlConnection> db_;
    QHash<QString, std::shared_ptr<Statement>> statements_;
    QVariantList cacheSizes_; // of main and cli2 before a batch
    QStringList siblings_;
};

} // namespace

std::unique_ptr<Link> openFileLink(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier)
{
    return std::make_unique<FileLink>(dir, cli, cli2, situa, supplier);
}

// The directory's storage engine decides the link: Server gives a session link, and any other kind
// gives the files.
std::unique_ptr<Link> Link::open(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier)
{
    if (StorageEngine::of(dir).kind() == StorageEngine::Kind::Server)
        return openSessionLink(dir, cli, cli2, situa, supplier);
    return openFileLink(dir, cli, cli2, situa, supplier);
}

} // namespace ClientTables

using namespace ClientTables;

// The SELECT for each table and key column is built once and cached under the table's SQL name, a
// dot and the key column. It lists the table's fields, quoted by their stored names. The answer
// maps each field key to its value, and is empty when no row matches.
QVariantMap ClientStore::Impl::storedRow(const FileTable &table, const QString &keyColumn, qlonglong code)
{
    auto read = rowReads.find(table.sql + QLatin1Char('.') + keyColumn);
    if (read == rowReads.end()) {
        // The file's fields only: the hidden sort keys are no field.
        RowRead made;
        QStringList columns;
        for (auto it = table.fields.cbegin(); it != table.fields.cend(); ++it) {
            made.names << it.key();
            columns << SqlText::quote(it->name);
        }
        made.sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(QLatin1String(", ")), table.sql, table.col(keyColumn));
        read = rowReads.insert(table.sql + QLatin1Char('.') + keyColumn, made);
    }
    const QVariantList values = first(read->sql, {code});
    QVariantMap row;
    for (qsizetype i = 0; i < values.size(); ++i)
        row.insert(read->names.at(i), values.at(i));
    return row;
}

// Inside a batch, batchHighest answers without a query. Otherwise it is the max over the whole
// table: codes 3 and 7 give 7, and an empty table gives 0.
int ClientStore::Impl::highestCode()
{
    if (batchHighest)
        return int(*batchHighest);
    return first(QStringLiteral("SELECT ifnull(max(%1), 0) FROM %2").arg(codeCol(), cli.sql), {}).value(0).toInt();
}

bool ClientStore::Impl::codeExists(qlonglong code)
{
    return !first(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(cli.sql, codeCol()), {code}).isEmpty();
}

// Looks for a client other than except whose field equals value. With ORDER BY, the lowest such
// code wins: if clients 4 and 9 both match and except is 0, the answer is 4 with its nom_cli. No
// match gives code 0 and an empty name.
ClientStore::Other ClientStore::Impl::other(const QString &field, const QVariant &value, qlonglong except)
{
    const QVariantList row = first(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? AND %1 <> ? ORDER BY %1 LIMIT 1")
                                       .arg(codeCol(), cli.col(QStringLiteral("nom_cli")), cli.sql, cli.col(field)),
                                   {value, except});
    if (row.isEmpty())
        return {};
    return {row.at(0).toInt(), row.at(1).toString()};
}

bool ClientStore::Impl::supplierExists(int code)
{
    return !first(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(supplier.sql, supplier.col(QStringLiteral("cod_for"))), {code})
                .isEmpty();
}

// A supplier code of 0 means no link and is always Written. A client already linked to the
// supplier, other than except, is checked before whether the supplier exists, so SupplierTaken
// wins over SupplierMissing. Passing except keeps a client from being refused over its own link.
ClientStore::Outcome ClientStore::Impl::checkSupplier(int supplierCode, qlonglong except, bool mustExist)
{
    Outcome out;
    if (supplierCode == 0)
        return out;
    const Other holder = other(QStringLiteral("for_cli"), supplierCode, except);
    if (holder.code != 0) {
        out.result = Result::SupplierTaken;
        out.otherCode = holder.code;
        out.otherName = holder.name;
    } else if (mustExist && !supplierExists(supplierCode)) {
        // A code made up in a file would otherwise block the real supplier
        // when it is registered later.
        out.result = Result::SupplierMissing;
    }
    return out;
}

// Adds "column = ?" and its value. When the column has a sort key column, it also adds "key = ?"
// with the value's SortKey, or null for a null value. This keeps sets and values in the same
// order.
void ClientStore::Impl::set(const FileTable &table, const QString &name, const QVariant &value, QStringList &sets, QVariantList &values)
{
    sets << table.col(name) + QStringLiteral(" = ?");
    values << value;
    if (const QString key = table.keyCol(name); !key.isEmpty()) {
        sets << key + QStringLiteral(" = ?");
        values << (value.isNull() ? QVariant() : QVariant(SortKey::of(value.toString())));
    }
}

// Carried columns the file lacks are skipped, and no UPDATE runs when none apply. The code is
// bound last, for the WHERE.
void ClientStore::Impl::writeCarried(qlonglong code, const QVariantMap &carried)
{
    QStringList sets;
    QVariantList values;
    for (auto it = carried.constBegin(); it != carried.constEnd(); ++it) {
        if (!cli.has(it.key()))
            continue;
        set(cli, it.key(), stored(cli.def(it.key()), it.value()), sets, values);
    }
    if (sets.isEmpty())
        return;
    values << code;
    run(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(cli.sql, sets.join(QLatin1String(", ")), codeCol()), values);
}

// An empty situation does nothing. Otherwise the situation name is compared in its stored form
// against type 'C' rows only, so the same name under another type does not count as present.
void ClientStore::Impl::ensureSituation(const QString &situation)
{
    if (situation.isEmpty())
        return;
    const QString name = situa.col(QStringLiteral("Nom_Situa"));
    const QString type = situa.col(QStringLiteral("Tip_Situa"));
    const QVariant text = stored(situa.def(QStringLiteral("Nom_Situa")), situation);
    if (!first(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = 'C' LIMIT 1").arg(situa.sql, name, type), {text}).isEmpty())
        return;
    const QString code = situa.col(QStringLiteral("Cod_Situa"));
    // The texts' keys written with them: the server keeps no trigger that would.
    QStringList columns, marks;
    QVariantList values;
    for (const auto &[field, value] : {std::pair{QStringLiteral("Nom_Situa"), text}, std::pair{QStringLiteral("Tip_Situa"), QVariant(QStringLiteral("C"))}}) {
        columns << situa.col(field);
        marks << QStringLiteral("?");
        values << value;
        if (const QString key = situa.keyCol(field); !key.isEmpty()) {
            columns << key;
            marks << QStringLiteral("?");
            values << (value.isNull() ? QVariant() : QVariant(SortKey::of(value.toString())));
        }
    }
    // The new code comes from max + 1 in the same statement: codes 1 to 5 give 6, and an empty
    // table gives 1. The placeholders follow that first SELECT term in column order: name, its key
    // if any, type, its key if any.
    run(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT ifnull(max(%2), 0) + 1, %4 FROM %1")
            .arg(situa.sql, code, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
        values);
}

// Takes max(cod_for) + 1 as the new supplier's code. Each listed prefix copies its "_cli" value
// into the "_for" column, for example nom_cli into nom_for, when TbFor has that column. The new
// code is returned for for_cli.
int ClientStore::Impl::appendSupplier(const ClientRecord &r)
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
        if (const QString key = supplier.keyCol(target); !key.isEmpty()) {
            columns << key;
            // values.last() is the stored value just appended, so the key is made from the same
            // form that is written.
            values << (values.last().isNull() ? QVariant() : QVariant(SortKey::of(values.last().toString())));
        }
    }
    run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(supplier.sql, columns.join(QLatin1String(", ")), QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", "))),
        values);
    return next;
}

void ClientStore::Impl::appendComplement(qlonglong code, const ClientRecord &r, bool withFields)
{
    // The plan is built once per Impl. The Cod_cli column has no Field, which marks it as the one
    // that takes the code.
    if (!complementInsert_) {
        InsertPlan plan;
        plan.table = kCli2;
        plan.columns << PlannedColumn{QStringLiteral("Cod_cli"), cli2.def(QStringLiteral("Cod_cli")), nullptr};
        for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f)
            if (f->table == ClientFields::Table::Cli2 && cli2.has(cliField(*f)))
                plan.columns << PlannedColumn{cliField(*f), cli2.def(cliField(*f)), f};
        finishPlan(cli2, plan);
        complementInsert_ = plan;
    }
    QVariantList values;
    for (const PlannedColumn &c : complementInsert_->columns)
        values << (!c.field ? QVariant(code) : withFields ? stored(c.def, r.value(*c.field)) : QVariant());
    append(*complementInsert_, withKeys(*complementInsert_, values));
}

// The keys of the plan's keyed texts follow its columns (see finishPlan).
QVariantList &ClientStore::Impl::withKeys(const InsertPlan &plan, QVariantList &values)
{
    for (const int i : plan.keyed)
        values << (values.at(i).isNull() ? QVariant() : QVariant(SortKey::of(values.at(i).toString())));
    return values;
}

// Names list every column first, then a key column for each keyed one, and keyed records those
// indexes. Columns cod_cli and nom_cli, with nom_cli keyed, give the names cod_cli, nom_cli and
// nom_cli's key, with keyed [1].
void ClientStore::Impl::finishPlan(const FileTable &table, InsertPlan &plan)
{
    QStringList names;
    for (const PlannedColumn &c : plan.columns)
        names << SqlText::quote(c.def.name);
    for (int i = 0; i < plan.columns.size(); ++i)
        if (const QString key = table.keyCol(plan.columns.at(i).def.name); !key.isEmpty()) {
            names << key;
            plan.keyed << i;
        }
    plan.names = names;
    plan.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(table.sql, names.join(QLatin1String(", ")), QStringList(names.size(), QStringLiteral("?")).join(QLatin1String(", ")));
}

const ClientStore::Impl::InsertPlan &ClientStore::Impl::clientInsert()
{
    if (!clientInsert_) {
        InsertPlan plan;
        plan.table = kCli;
        // Takes the TbCli fields from ClientFields, leaving out the Code kind and for_cli. The
        // columns the store sets itself are appended afterwards with a null Field pointer.
        for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f)
            if (f->table == ClientFields::Table::Cli && f->kind != ClientFields::Kind::Code && qstrcmp(f->name, "for_cli") != 0
                && cli.has(cliField(*f)))
                plan.columns << PlannedColumn{cliField(*f), cli.def(cliField(*f)), f};
        // Set by the store: lcu_cli and ven_cli 0, cct_cli empty.
        for (const char *name : {"cod_cli", "for_cli", "edr_cli", "lcu_cli", "ven_cli", "cct_cli"})
            if (cli.has(QString::fromLatin1(name)))
                plan.columns << PlannedColumn{QString::fromLatin1(name), cli.def(QString::fromLatin1(name)), nullptr};
        finishPlan(cli, plan);
        clientInsert_ = plan;
    }
    return *clientInsert_;
}

// Each address part comes from the record when it has that field, and otherwise from the stored
// row. A change that gives only num_cli is still composed with the stored end_cli and com_cli.
QString ClientStore::Impl::edr(const ClientRecord &r, const QVariantMap &row)
{
    const auto part = [&](const char *name) {
        const QString field = QString::fromLatin1(name);
        return r.has(field) ? r.value(field).toString() : row.value(field).toString();
    };
    return ClientFields::completeAddress(part("end_cli"), part("num_cli"), part("com_cli"));
}
