#pragma once

#include "storage/TableDef.h"

#include <QString>
#include <QStringList>

#include <memory>

class TableSource;
class TableReplacement;
class TableSession;
class QuerySource;
class SharedServices;

// Where the tables of a folder live. A folder installation keeps each table as
// a file of its folder (the files engine, SQLite); a server installation keeps
// them in a database, each folder of the data root a schema (the server engine
// of the pgstorage library). Code above the storage layer names a table by
// (folder, name) as always and never learns which engine holds it: the engine
// of a folder is the one mounted on the nearest root above it, the files
// engine where none is. The server engine is mounted on the data root by the
// program's start (and by remetix-cli) when the installation names a server.
//
// TableFile's functions, the Table cursor and Query ask the engine of their
// folder; what follows is what each engine does for them.
class StorageEngine
{
public:
    enum class Kind { Files, Server };

    virtual ~StorageEngine() = default;

    virtual Kind kind() const = 0;
    // For the program's information and messages: "arquivos" or the server
    // ("servidor escritorio-srv:5432/remetix").
    virtual QString description() const = 0;

    // The tables of a folder, named as TableFile's functions name them.
    virtual bool exists(const QString &dir, const QString &name) = 0;
    virtual void create(const QString &dir, const QString &name, const TableDef &definition) = 0;
    virtual TableDef readDefinition(const QString &dir, const QString &name) = 0;
    virtual void restructure(const QString &dir, const QString &name, const TableDef &definition) = 0;
    virtual QStringList integrityCheck(const QString &dir, const QString &name) = 0;
    virtual int refreshSortKeys(const QString &dir, const QString &name) = 0;
    // Keeps the table under "<Name>.<label>" (or "<Name>.<label>-2"...) and
    // returns where it went, as TableFile::setAside does for a file.
    virtual QString setAside(const QString &dir, const QString &name, const QString &label) = 0;
    // Every table of dir, for a folder that goes as a whole (a company
    // deleted). The files engine's tables are the folder's files, which go
    // with it; the server drops the folder's schema. Throws DbError.
    virtual void removeTables(const QString &dir) { Q_UNUSED(dir); }
    // What the Table cursor reads and writes the table through; throws
    // DbError "Tabela não encontrada" when there is no such table.
    virtual std::unique_ptr<TableSource> table(const QString &dir, const QString &name) = 0;
    // The stores' statements and write transactions (see TableSession).
    virtual std::unique_ptr<TableSession> openSession(const QString &dir, const QStringList &tables, bool write) = 0;
    virtual std::unique_ptr<TableReplacement> replaceTable(const QString &dir, const QString &name, const TableDef &definition) = 0;
    // A statement of the local SQL compiled for the tables of dir (see Query).
    virtual std::unique_ptr<QuerySource> query(const QString &dir, const QString &sql) = 0;
    // Markers, semaphores and shared documents kept by the engine itself
    // (see SharedServices); null for the files engine, whose are files.
    virtual SharedServices *services() { return nullptr; }

    // The engine of dir (absolute or relative to the working directory).
    static StorageEngine &of(const QString &dir);
    // The server engine of dir, or null where the files engine serves it.
    static StorageEngine *serverOf(const QString &dir);
    static StorageEngine &files();

    // From now on the folders at and below root are engine's; a later mount
    // on the same root hides it until that one is unmounted. unmount takes
    // back root's latest mount (with none left, root is the files engine's).
    static void mount(const QString &root, std::shared_ptr<StorageEngine> engine);
    static void unmount(const QString &root);
    // From now on the folders at and below root keep their tables as files,
    // whatever is mounted above it (a work folder of table files below a
    // server's root); unmount(root) takes it back.
    static void mountFiles(const QString &root);

    // The absolute, clean form of dir that mounts compare.
    static QString normalized(const QString &dir);
};
