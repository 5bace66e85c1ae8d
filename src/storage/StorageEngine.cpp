/*
 * Decides which storage engine serves a folder and passes the files engine's work on to TableFile,
 * FileStores and the SQLite sources. One process-wide list of mounts, guarded by a single mutex,
 * pairs a normalized root with an engine. serverOf looks through it for the longest root at or
 * above the folder, and of falls back to the one static files engine when nothing matches or the
 * match is a files mount. mount appends and unmount removes only the latest entry for a root, so
 * mounts on one root stack and an earlier one resurfaces.
 */
#include "storage/StorageEngine.h"

#include "storage/FileStores.h"
#include "storage/SqliteQuerySource.h"
#include "storage/SqliteTableSource.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

#include <QDir>
#include <QMutex>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The files engine: TableFile's own file code, reached where no server is
// mounted (TableFile asks serverOf first, so this never comes back to itself).
class FileEngine final : public StorageEngine
{
public:
    Kind kind() const override { return Kind::Files; }
    QString description() const override { return QStringLiteral("arquivos"); }

    bool exists(const QString &dir, const QString &name) override { return TableFile::exists(dir, name); }
    void create(const QString &dir, const QString &name, const TableDef &definition) override
    {
        TableFile::create(dir, name, definition);
    }
    TableDef readDefinition(const QString &dir, const QString &name) override { return TableFile::readDefinition(dir, name); }
    void restructure(const QString &dir, const QString &name, const TableDef &definition) override
    {
        TableFile::restructure(dir, name, definition);
    }
    QStringList integrityCheck(const QString &dir, const QString &name) override
    {
        return TableFile::integrityCheck(TableFile::path(dir, name));
    }
    int refreshSortKeys(const QString &dir, const QString &name) override
    {
        return TableFile::refreshSortKeys(TableFile::path(dir, name));
    }
    QString setAside(const QString &dir, const QString &name, const QString &label) override
    {
        return TableFile::setAside(dir, name, label);
    }
    std::unique_ptr<TableSource> table(const QString &dir, const QString &name) override
    {
        return openSqliteTableSource(dir, name);
    }
    std::unique_ptr<TableSession> openSession(const QString &dir, const QStringList &tables, bool write) override
    {
        return FileStores::openSession(dir, tables, write);
    }
    std::unique_ptr<TableReplacement> replaceTable(const QString &dir, const QString &name, const TableDef &definition) override
    {
        return FileStores::replaceTable(dir, name, definition);
    }
    std::unique_ptr<QuerySource> query(const QString &dir, const QString &sql) override
    {
        return makeSqliteQuerySource(dir, sql);
    }
};

struct Mount
{
    QString root;
    std::shared_ptr<StorageEngine> engine;
};

QMutex mountsLock;
// The list is a function-local static; every read and write of it in this file happens with
// mountsLock held.
std::vector<Mount> &mounts()
{
    static std::vector<Mount> list;
    return list;
}

// Both sides are expected in normalized form, so only "/" ends in a slash. After startsWith the
// next character must be a separator: "/data/ab" is not below "/data/a". at(root.size()) stays in
// range because a dir that starts with root and is not equal to it is longer.
bool isAtOrBelow(const QString &dir, const QString &root)
{
    if (root == QLatin1String("/"))
        return true;
    return dir == root || (dir.startsWith(root) && dir.at(root.size()) == QLatin1Char('/'));
}

} // namespace

QString StorageEngine::normalized(const QString &dir)
{
    return QDir::cleanPath(QDir(dir).absolutePath());
}

StorageEngine &StorageEngine::files()
{
    // A function-local static; mountFiles wraps this same object in a shared_ptr whose deleter
    // does nothing.
    static FileEngine engine;
    return engine;
}

StorageEngine *StorageEngine::serverOf(const QString &dir)
{
    QMutexLocker locker(&mountsLock);
    // With nothing mounted, the function returns before any path work.
    if (mounts().empty())
        return nullptr;
    // Example: with a server on "/data" and then mountFiles("/data/work"), the folder
    // "/data/work/x" matches both, the longer files root wins, and null is returned.
    const QString clean = normalized(dir);
    const Mount *best = nullptr;
    // The nearest root wins; of two mounts on one root, the later.
    for (const Mount &mount : mounts())
        if (isAtOrBelow(clean, mount.root) && (!best || mount.root.size() >= best->root.size()))
            best = &mount;
    // The files engine mounted on a folder (mountFiles) serves it as where nothing is.
    return best && best->engine->kind() == Kind::Server ? best->engine.get() : nullptr;
}

StorageEngine &StorageEngine::of(const QString &dir)
{
    if (StorageEngine *server = serverOf(dir))
        return *server;
    return files();
}

void StorageEngine::mount(const QString &root, std::shared_ptr<StorageEngine> engine)
{
    // The root is normalized before the lock is taken, so the stored root compares with the
    // normalized dirs that serverOf checks.
    const QString clean = normalized(root);
    QMutexLocker locker(&mountsLock);
    mounts().push_back({clean, std::move(engine)});
}

void StorageEngine::mountFiles(const QString &root)
{
    // The one files engine, never deleted.
    mount(root, std::shared_ptr<StorageEngine>(&files(), [](StorageEngine *) {}));
}

void StorageEngine::unmount(const QString &root)
{
    const QString clean = normalized(root);
    QMutexLocker locker(&mountsLock);
    std::vector<Mount> &list = mounts();
    // The search runs backwards so that only the latest mount on this root is found.
    const auto last = std::find_if(list.rbegin(), list.rend(), [&](const Mount &mount) { return mount.root == clean; });
    // std::next(last).base() is the forward iterator of the same element the reverse iterator
    // points at.
    if (last != list.rend())
        list.erase(std::next(last).base());
}
