#pragma once

// The statement side of ClientStore, private to this library: the tables'
// columns as their engine spells them, the stored form of a record's values,
// the link to the engine that runs the statements, the insert plans, and the
// scoped semaphores and transaction every operation runs inside.
#include "clients/ClientFields.h"
#include "clients/ClientStore.h"
#include "storage/FileColumns.h"
#include "storage/TableDef.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace ClientTables {

using ClientFields::Field;

constexpr qlonglong kHighestCode = 99999999;

const QString kCli = QStringLiteral("TbCli");
const QString kCli2 = QStringLiteral("TbCli2");
const QString kSitua = QStringLiteral("TbSitua");
const QString kFor = QStringLiteral("TbFor");

// One table file as this connection reaches it: its schema-qualified name
// and its columns as the file spells them.
using FileTable = FileColumns;

inline QVariant stored(const FieldDef &column, const QVariant &value) { return FileColumns::storedValue(column, value); }
// Whether the raw stored value is what loaded would be stored as.
bool sameStored(const FieldDef &column, const QVariant &raw, const QVariant &loaded);

inline QString cliField(const Field &f) { return QString::fromLatin1(f.name); }

// The semaphores of the operation, given back at the end of its scope.
class Semaphores
{
public:
    explicit Semaphores(const QStringList &names);
    ~Semaphores();
    explicit operator bool() const { return held_; }

private:
    QStringList names_;
    bool held_;
};

// The store's statements on the engine that holds its folder, written once
// in SQLite's spelling (see TableSession). The files keep their own path:
// statements prepared once and bound straight through SQLite, the sibling
// files attached for a delete; the server runs them through a TableSession
// over the four tables, whose write transaction locks them against every
// other writer.
class Link
{
public:
    // Fills the four tables' columns (TbCli, TbCli2, TbSitua, TbFor). Throws
    // DbError when one is missing.
    static std::unique_ptr<Link> open(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier);

    virtual ~Link() = default;
    // The first row's columns, the statement finished so that it holds no
    // read lock; empty without rows. Kept prepared where the engine can.
    virtual QVariantList first(const QString &sql, const QVariantList &values) = 0;
    // A new row of a planned insert (sql, into table's columns): the files
    // run the prepared statement at once; the server holds a batch's rows
    // and sends them together (TableSession::append).
    virtual void append(const QString &table, const QStringList &columns, const QString &sql, const QVariantList &values)
    {
        Q_UNUSED(table);
        Q_UNUSED(columns);
        first(sql, values);
    }
    // A statement run once (one naming a sibling table).
    virtual void runOnce(const QString &sql, const QVariantList &values) = 0;
    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // Around the transaction of a batch of many inserts, whose statements
    // write every key of TbCli themselves.
    virtual void batchBegins() {}
    virtual void batchEnds() noexcept {}
    // A table of the folder beside the four, reachable by the statements
    // until detachSiblings; nothing when the folder lacks it. Outside any
    // transaction.
    virtual std::optional<FileTable> attachSibling(const QString &table) = 0;
    virtual void detachSiblings() noexcept {}
};

// The files' link (ClientTables.cpp) and the server's (ClientSessionLink.cpp).
std::unique_ptr<Link> openFileLink(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier);
std::unique_ptr<Link> openSessionLink(const QString &dir, FileTable *cli, FileTable *cli2, FileTable *situa, FileTable *supplier);

// A write transaction, rolled back unless committed.
class Transaction
{
public:
    explicit Transaction(Link &db) : db_(db) { db_.beginWrite(); }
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
    Link &db_;
    bool done_ = false;
};

} // namespace ClientTables

struct ClientStore::Impl
{
    using FileTable = ClientTables::FileTable;

    QString dir;
    FileTable cli, cli2, situa, supplier;
    std::unique_ptr<ClientTables::Link> db;

    // The first row's columns (see Link::first); empty without rows.
    QVariantList first(const QString &sql, const QVariantList &values) { return db->first(sql, values); }
    void run(const QString &sql, const QVariantList &values) { db->first(sql, values); }
    // The row's columns as stored, by lower-case name; empty without the row.
    QVariantMap storedRow(const FileTable &table, const QString &keyColumn, qlonglong code);
    // The statement that reads a row's fields by its key column, and their
    // lower-case names in its order, made once a table: a change reads two
    // rows twice, and a generic record of a hundred columns made each time
    // cost more than the rest of the change's work.
    struct RowRead
    {
        QString sql;
        QStringList names;
    };
    QHash<QString, RowRead> rowReads;

    QString codeCol() const { return cli.col(QStringLiteral("cod_cli")); }
    int highestCode();
    // Inside a batch's transaction nobody else writes TbCli: the highest
    // code is read once and then follows the batch's own inserts.
    std::optional<qlonglong> batchHighest;
    bool codeExists(qlonglong code);
    // Another client than except holding value in field.
    Other other(const QString &field, const QVariant &value, qlonglong except);
    // Whether TbFor has the supplier.
    bool supplierExists(int code);
    // "column = ?" of an UPDATE and its stored value, followed by the
    // column's sort key where the file keeps one: the key written in the same
    // statement leaves the connection's key trigger nothing to rewrite (it
    // would update the row and its indexes a second time).
    static void set(const FileTable &table, const QString &name, const QVariant &value, QStringList &sets, QVariantList &values);
    // The sibling programs' columns the options carry, on the client's row.
    void writeCarried(qlonglong code, const QVariantMap &carried);

    // The situation row (type "C") appended when TbSitua lacks it.
    void ensureSituation(const QString &situation);
    // A supplier made from the client's fields; its code.
    int appendSupplier(const ClientRecord &r);
    // The complement's row: the record's fields, or an empty row.
    void appendComplement(qlonglong code, const ClientRecord &r, bool withFields);

    // The columns an insert writes, found once: an import runs it many times.
    struct PlannedColumn
    {
        QString name;
        FieldDef def;
        const ClientFields::Field *field; // a client field of the record; null: set by the store
    };
    struct InsertPlan
    {
        QList<PlannedColumn> columns;
        QList<int> keyed; // the columns whose sort keys follow them, in order (see finishPlan)
        QString table;      // the table's name (kCli, kCli2)
        QStringList names;  // the quoted columns the statement fills, keys included
        QString sql;
    };
    std::optional<InsertPlan> clientInsert_, complementInsert_;
    // Fills the plan's keyed list and statement.
    static void finishPlan(const FileTable &table, InsertPlan &plan);
    static QVariantList &withKeys(const InsertPlan &plan, QVariantList &values);
    const InsertPlan &clientInsert();
    // The plan's row written (values followed by their keys, see withKeys).
    void append(const InsertPlan &plan, const QVariantList &values) { db->append(plan.table, plan.names, plan.sql, values); }

    // The supplier a record links to when the options do not: its own for_cli.
    static int recordSupplier(const ClientRecord &r) { return r.value(QStringLiteral("for_cli")).toInt(); }
    // The complete address from the record's street, number and complement,
    // or the stored ones for those it does not give.
    static QString edr(const ClientRecord &r, const QVariantMap &row);

    // The supplier a record links to refused: taken by another client than
    // except, or (mustExist) missing from TbFor; Written when free.
    Outcome checkSupplier(int supplierCode, qlonglong except, bool mustExist);

    // One new client checked and written inside the caller's transaction.
    Outcome insertOne(const ClientRecord &r, qlonglong code, const Options &o);
};
