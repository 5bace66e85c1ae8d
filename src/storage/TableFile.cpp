#include "storage/TableFile.h"

#include "storage/DbError.h"
#include "storage/ForeignTableFile.h"
#include "storage/PathCase.h"
#include "storage/RecordLock.h"
#include "storage/SqlConnection.h"
#include "storage/TableBuild.h"
#include "storage/StorageEngine.h"
#include "storage/TableSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using TableSchema::SchemaEntry;
using TableSchema::foreignIn;
using TableSchema::linkReason;
using TableSchema::ownTable;
using TableSchema::schemaOf;

using TableBuild::baseName;
using TableBuild::createIndexes;
using TableBuild::createTable;
using TableBuild::fillSortKeys;
using TableBuild::KeyRows;
using TableBuild::readFrom;

namespace {

// The folder of a table's path, which decides its engine.
QString folderOf(const QString &filePath)
{
    return QFileInfo(filePath).path();
}

const QString journalSuffix = QStringLiteral("-journal");

// Byte of the table's lock file that a create holds while it builds the file.
// Record locks start at rowid 1, and no record exists before the file does.
constexpr qint64 createLockSlot = 0;

QString withExtension(const QString &name)
{
    return name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? name : name + QLatin1String(".db");
}

QString lockFileOf(const QString &tablePath)
{
    const QFileInfo file(tablePath);
    return file.dir().filePath(file.completeBaseName() + QLatin1String(".lck"));
}

void removeWithJournal(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + journalSuffix);
}

// Left by a create that was killed: "<file>.new-<pid>.tmp" and its journal.
void removeScratchLeftovers(const QString &target)
{
    const QFileInfo file(target);
    QDir dir = file.dir();
    const QString pattern = file.fileName() + QLatin1String(".new-*.tmp");
    for (const QString &name : dir.entryList({pattern, pattern + journalSuffix}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

// SQLite's own test for a journal that may hold a write to undo: there, and
// neither empty nor zeroed at its start.
bool journalMayBeHot(const QString &journal)
{
    const QFileInfo info(journal);
    if (!info.exists())
        return false;
    if (!info.isFile())
        return true; // unreadable: only the engine can tell
    if (info.size() == 0)
        return false;
    QFile file(journal);
    char first = 1;
    if (file.open(QIODevice::ReadOnly) && file.read(&first, 1) == 1)
        return first != 0;
    return info.exists();
}
// Builds the file at scratch and leaves it there; removes it again on failure.
void buildFile(const QString &scratch, const QString &table, const TableDef &definition)
{
    removeWithJournal(scratch);
    try {
        SqlConnection db(scratch, SqlConnection::Mode::Maintenance);
        db.begin();
        createTable(db, table, definition);
        createIndexes(db, table, definition);
        db.commit();
    } catch (...) {
        removeWithJournal(scratch);
        throw;
    }
}
} // namespace

QString TableFile::path(const QString &dir, const QString &name)
{
    return PathCase::resolve(dir, withExtension(name));
}

bool TableFile::exists(const QString &dir, const QString &name)
{
    if (StorageEngine *server = StorageEngine::serverOf(dir))
        return server->exists(dir, name);
    const QFileInfo file(path(dir, name));
    return file.isFile() || file.isSymLink();
}

void TableFile::create(const QString &dir, const QString &fileName, const TableDef &definition)
{
    if (StorageEngine *server = StorageEngine::serverOf(dir))
        return server->create(dir, fileName, definition);
    const QString target = path(dir, fileName);
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("A tabela %1 já existe").arg(target));
    if (!QFileInfo(dir).isDir())
        throw DbError(QStringLiteral("Não foi possível criar a tabela %1: o diretório não existe").arg(target));
    // One creator at a time, so what scratch files there are belong to
    // creators that died: they go before this one starts.
    const QString lockFile = lockFileOf(target);
    const bool lockFileWasThere = QFileInfo::exists(lockFile);
    try {
        RecordLock lock(lockFile);
        if (!lock.tryLock(createLockSlot))
            throw DbError(QStringLiteral("A tabela %1 está sendo criada por outro usuário").arg(target));
        removeScratchLeftovers(target);
        const QString scratch = QStringLiteral("%1.new-%2.tmp").arg(target).arg(QCoreApplication::applicationPid());
        buildFile(scratch, baseName(target), definition);
        // A journal whose file is gone (deleted by hand, say) would be played
        // back into the new file as if it were the old one.
        if (QFileInfo::exists(target + journalSuffix) && !QFile::remove(target + journalSuffix)) {
            removeWithJournal(scratch);
            throw DbError(QStringLiteral("Não foi possível criar a tabela %1: o arquivo %2 não pode ser removido").arg(target, target + journalSuffix));
        }
        // rename never replaces a file another creator has put there meanwhile.
        if (!QFile::rename(scratch, target)) {
            removeWithJournal(scratch);
            throw DbError(QStringLiteral("Não foi possível criar a tabela %1").arg(target));
        }
    } catch (...) {
        // No table, so nothing of it stays behind.
        if (!lockFileWasThere)
            QFile::remove(lockFile);
        throw;
    }
}

TableDef TableFile::readDefinition(const QString &dir, const QString &name)
{
    return readDefinition(path(dir, name));
}

TableDef TableFile::readDefinition(const QString &filePath)
{
    if (StorageEngine *server = StorageEngine::serverOf(folderOf(filePath)))
        return server->readDefinition(folderOf(filePath), baseName(filePath));
    // Never followed: it would read (and later write) some other file.
    if (QFileInfo(filePath).isSymLink())
        throw ForeignTableFile(filePath, linkReason);
    if (!QFileInfo(filePath).isFile())
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(filePath));
    // A read-only connection cannot undo what a killed writer left.
    recoverJournal(filePath);
    SqlConnection db(filePath, SqlConnection::Mode::ReadOnly);
    return readFrom(db, QStringLiteral("main"), ownTable(db, QStringLiteral("main"), baseName(filePath)));
}

// A writer killed before its journal held anything leaves an empty or
// zeroed journal: nothing to undo, but a file that should not be there.
// It is removed only under the reserved lock, which no writer can hold then,
// so a journal another writer is just starting is never touched.
static void removeStaleJournal(const QString &filePath, const QString &journal)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(filePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        if (QFileInfo::exists(journal) && !journalMayBeHot(journal))
            QFile::remove(journal);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

bool TableFile::recoverJournal(const QString &filePath)
{
    if (StorageEngine::serverOf(folderOf(filePath)))
        return false; // a server undoes its own unfinished transactions
    const QString journal = filePath + journalSuffix;
    if (!QFileInfo(filePath).isFile())
        return false;
    if (!journalMayBeHot(journal)) {
        if (QFileInfo(journal).isFile())
            removeStaleJournal(filePath, journal);
        return false;
    }
    sqlite3 *db = nullptr;
    const auto failure = [&](int rc) {
        const QString engine = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return DbError(QStringLiteral("%1: uma gravação interrompida não pôde ser desfeita (%2)").arg(filePath, engine));
    };
    int rc = sqlite3_open_v2(QFile::encodeName(filePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        throw failure(rc);
    sqlite3_busy_timeout(db, SqlConnection::busyTimeoutMs);
    // While a writer holds the file (its reserved lock), the journal is its
    // own and alive, not a leftover.
    sqlite3_file *file = nullptr;
    int reserved = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods)
        file->pMethods->xCheckReservedLock(file, &reserved);
    if (reserved || !journalMayBeHot(journal)) {
        sqlite3_close(db);
        return false;
    }
    // The first read through a writable connection plays the journal back.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw failure(rc);
    sqlite3_close(db);
    return true;
}

QString TableFile::setAside(const QString &dir, const QString &name, const QString &label)
{
    if (StorageEngine *server = StorageEngine::serverOf(dir))
        return server->setAside(dir, name, label);
    const QString source = path(dir, name);
    if (!exists(dir, name))
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(source));
    const QFileInfo info(source);
    const QString stem = info.dir().filePath(baseName(source) + QLatin1Char('.') + label);
    QString aside = stem + QLatin1String(".db");
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + journalSuffix); ++n)
        aside = stem + QStringLiteral("-%1.db").arg(n);
    // The journal first: a journal never stands beside a file it does not belong to.
    const bool withJournal = QFileInfo::exists(source + journalSuffix);
    if (withJournal && !QFile::rename(source + journalSuffix, aside + journalSuffix))
        throw DbError(QStringLiteral("Não foi possível renomear %1 para %2").arg(source + journalSuffix, aside + journalSuffix));
    // The name itself moves, a link too (QFile::rename would refuse a link to nothing).
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(aside).constData()) != 0) {
        if (withJournal)
            QFile::rename(aside + journalSuffix, source + journalSuffix);
        throw DbError(QStringLiteral("Não foi possível renomear %1 para %2").arg(source, aside));
    }
    return aside;
}

QStringList TableFile::integrityCheck(const QString &filePath)
{
    if (StorageEngine *server = StorageEngine::serverOf(folderOf(filePath)))
        return server->integrityCheck(folderOf(filePath), baseName(filePath));
    if (QFileInfo(filePath).isSymLink())
        return {QStringLiteral("%1: o arquivo %2").arg(filePath, linkReason)};
    if (!QFileInfo(filePath).isFile())
        return {QStringLiteral("%1: arquivo não encontrado").arg(filePath)};
    try {
        recoverJournal(filePath);
        SqlConnection db(filePath, SqlConnection::Mode::ReadOnly);
        QSqlQuery check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        db.run(check);
        QStringList findings;
        while (check.next()) {
            const QString line = check.value(0).toString();
            if (line != QLatin1String("ok"))
                findings << QStringLiteral("%1: %2").arg(filePath, line);
        }
        if (findings.isEmpty()) {
            const QList<SchemaEntry> entries = schemaOf(db, QStringLiteral("main"));
            if (std::none_of(entries.cbegin(), entries.cend(), [](const SchemaEntry &e) { return e.type == QLatin1String("table"); }))
                findings << QStringLiteral("%1: o arquivo não contém uma tabela").arg(filePath);
        }
        return findings;
    } catch (const DbError &error) {
        return {error.message().startsWith(filePath) ? error.message() : QStringLiteral("%1: %2").arg(filePath, error.message())};
    }
}

int TableFile::refreshSortKeys(const QString &filePath)
{
    if (StorageEngine *server = StorageEngine::serverOf(folderOf(filePath)))
        return server->refreshSortKeys(folderOf(filePath), baseName(filePath));
    const TableDef definition = readDefinition(filePath);
    if (definition.sortKeys.isEmpty())
        return 0;
    SqlConnection db(filePath, SqlConnection::Mode::Maintenance);
    db.beginWrite();
    try {
        const int rewritten = fillSortKeys(db, definition.name, definition.sortKeys, KeyRows::Stale);
        db.commit();
        return rewritten;
    } catch (...) {
        db.rollback();
        throw;
    }
}
