#pragma once

#include "storage/StorageEngine.h"

#include <QMutex>

#include <map>
#include <memory>
#include <thread>
#include <vector>

class PgConnection;
class PgServices;

// The server engine: the tables of the folders at and below root live in the
// database at address, each folder a schema (see PgNames), each table as
// PgSchema builds it. Every thread that works with the tables has a
// connection of its own, opened on first use and kept while the engine lives.
// The structure work (restructure, verify, refresh keys, set aside) is in
// PgStructure.cpp: each in one transaction of that connection.
class PgEngine final : public StorageEngine, public std::enable_shared_from_this<PgEngine>
{
public:
    // base: the folder root's own tables are kept under on the server
    // (empty: root is the server's top, as for an installation's data root;
    // a build folder mounted for a while gives the data root's folder, so
    // its tables are built where the data root will find them).
    PgEngine(const QString &root, const QString &address, const QString &base = {});
    ~PgEngine() override;

    // Mounts a server engine on root for this process (see StorageEngine::mount).
    static std::shared_ptr<PgEngine> mount(const QString &root, const QString &address);

    Kind kind() const override { return Kind::Server; }
    QString description() const override;

    const QString &root() const { return root_; }
    const QString &base() const { return base_; }
    const QString &address() const { return address_; }
    // The folder of dir below the root ("Tabelas/001"; empty for the root
    // itself). Throws DbError for a folder outside the root.
    QString folderOf(const QString &dir) const;
    // The calling thread's connection.
    PgConnection &connection();

    bool exists(const QString &dir, const QString &name) override;
    void create(const QString &dir, const QString &name, const TableDef &definition) override;
    TableDef readDefinition(const QString &dir, const QString &name) override;
    void restructure(const QString &dir, const QString &name, const TableDef &definition) override;
    QStringList integrityCheck(const QString &dir, const QString &name) override;
    int refreshSortKeys(const QString &dir, const QString &name) override;
    QString setAside(const QString &dir, const QString &name, const QString &label) override;
    void removeTables(const QString &dir) override;
    // In PgTableSource.cpp.
    std::unique_ptr<TableSource> table(const QString &dir, const QString &name) override;
    // In PgTableSession.cpp.
    std::unique_ptr<TableSession> openSession(const QString &dir, const QStringList &tables, bool write) override;
    std::unique_ptr<TableReplacement> replaceTable(const QString &dir, const QString &name, const TableDef &definition) override;
    // Defined in PgQuerySource.cpp.
    std::unique_ptr<QuerySource> query(const QString &dir, const QString &sql) override;
    // Markers, semaphores and documents on the server (see PgServices).
    SharedServices *services() override;

    // A connection of its own for a select read through a cursor (see
    // PgQuerySource), taken from those given back or opened anew;
    // giveBack keeps it for the next one when it is idle and sound.
    std::unique_ptr<PgConnection> spareConnection();
    void giveBack(std::unique_ptr<PgConnection> connection);

private:
    QString root_;
    QString base_;
    QString address_;
    QMutex connectionsLock_;
    std::map<std::thread::id, std::unique_ptr<PgConnection>> connections_;
    std::vector<std::unique_ptr<PgConnection>> spare_;
    std::unique_ptr<PgServices> services_;
};
