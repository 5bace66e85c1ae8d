#include "storage/TableFile.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/ForeignTableFile.h"
#include "storage/PathCase.h"
#include "storage/RecordLock.h"
#include "storage/SqlConnection.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using TableSchema::SchemaEntry;
using TableSchema::foreignIn;
using TableSchema::linkReason;
using TableSchema::ownTable;
using TableSchema::schemaOf;

namespace {

const QString primaryMark = QStringLiteral("primary");
const QString journalSuffix = QStringLiteral("-journal");

// Byte of the table's lock file that a create holds while it builds the file.
// Record locks start at rowid 1, and no record exists before the file does.
constexpr qint64 createLockSlot = 0;

QString withExtension(const QString &name)
{
    return name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? name : name + QLatin1String(".db");
}

QString baseName(const QString &fileName)
{
    const QString file = QFileInfo(fileName).fileName();
    return file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? file.chopped(3) : file;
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

void createTable(SqlConnection &db, const QString &table, const TableDef &definition)
{
    if (definition.fields.isEmpty())
        throw DbError(QStringLiteral("Definição da tabela %1 sem campos").arg(table));
    QStringList columns;
    for (const FieldDef &field : definition.fields)
        columns << SqlText::quote(field.name) + QLatin1Char(' ') + FieldCodec::declaredType(field);
    for (const QString &field : SortKey::keyedFields(definition))
        columns << SqlText::quote(SortKey::column(field)) + QLatin1String(" TEXT");
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(SqlText::quote(table), columns.join(QLatin1String(", "))));
}


void createIndex(SqlConnection &db, const QString &table, const TableDef &definition, const IndexDef &index)
{
    QStringList columns;
    for (const QString &column : TableFile::storedColumns(table, definition, index))
        columns << SqlText::quote(column);
    db.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                .arg(index.primary || index.unique ? QStringLiteral("UNIQUE ") : QString(),
                     SqlText::quote(TableFile::storedIndexName(table, index)), SqlText::quote(table), columns.join(QLatin1String(", "))));
}

void createIndexes(SqlConnection &db, const QString &table, const TableDef &definition)
{
    for (const IndexDef &index : definition.indexes)
        createIndex(db, table, definition, index);
}

// Writes the key of every keyed field whose key is missing or not the key of
// its text (a row written by another tool); the number of rows rewritten.
int fillSortKeys(SqlConnection &db, const QString &table, const QStringList &keyed)
{
    if (keyed.isEmpty())
        return 0;
    SortKey::registerFunction(db.handle());
    QStringList sets;
    QStringList stale;
    for (const QString &field : keyed) {
        const QString key = SqlText::quote(SortKey::column(field));
        const QString value = QStringLiteral("%1(%2)").arg(QLatin1String(SortKey::functionName), SqlText::quote(field));
        sets << key + QLatin1String(" = ") + value;
        stale << key + QLatin1String(" IS NOT ") + value;
    }
    QSqlQuery update = db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                      .arg(SqlText::quote(table), sets.join(QLatin1String(", ")), stale.join(QLatin1String(" OR "))));
    db.run(update);
    return update.numRowsAffected();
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

QStringList tablesIn(SqlConnection &db, const QString &schema)
{
    QSqlQuery query = db.prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid").arg(schema));
    db.run(query);
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// The definition of the table named table (as the file spells it).
TableDef readFrom(SqlConnection &db, const QString &schema, const QString &table)
{
    TableDef definition;
    definition.name = table;
    const QString quoted = SqlText::quote(definition.name);
    QSqlQuery columns = db.prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoted));
    db.run(columns);
    QStringList keyColumns;
    while (columns.next()) {
        const QString name = columns.value(1).toString();
        if (SortKey::fieldOf(name).isEmpty())
            definition.fields << FieldCodec::fromDeclared(name, columns.value(2).toString());
        else
            keyColumns << name;
    }
    // A key column is hidden only beside its text field; anything else that
    // looks like one is an ordinary column.
    QStringList hidden;
    for (const QString &column : std::as_const(keyColumns)) {
        const QString field = SortKey::fieldOf(column);
        const auto own = std::find_if(definition.fields.cbegin(), definition.fields.cend(),
                                      [&](const FieldDef &f) { return f.name == field && f.kind == FieldKind::Text; });
        if (own != definition.fields.cend()) {
            definition.sortKeys << field;
            hidden << column;
        } else {
            definition.fields << FieldDef{column, FieldKind::Text, 0};
        }
    }
    QSqlQuery indexes = db.prepare(QStringLiteral("PRAGMA %1.index_list(%2)").arg(schema, quoted));
    db.run(indexes);
    QList<IndexDef> found;
    while (indexes.next()) {
        IndexDef index;
        const QString stored = indexes.value(1).toString();
        index.unique = indexes.value(2).toInt() != 0;
        if (stored == primaryMark || stored.startsWith(primaryMark + QLatin1Char(':'))) {
            index.primary = true;
            index.name = stored.mid(primaryMark.size() + 1);
        } else {
            index.name = stored;
        }
        QSqlQuery info = db.prepare(QStringLiteral("PRAGMA %1.index_info(%2)").arg(schema, SqlText::quote(stored)));
        db.run(info);
        while (info.next())
            if (const QString column = info.value(2).toString(); !hidden.contains(column))
                index.fields << column;
        found.prepend(index); // index_list lists the newest first
    }
    for (const IndexDef &index : found) {
        if (index.primary)
            definition.indexes.prepend(index);
        else
            definition.indexes.append(index);
    }
    return definition;
}

// Copies every record of from into to (same rowids), field by field by name,
// converting each value to its new kind; fields without a match stay empty.
void copyRows(SqlConnection &db, const TableDef &from, const QString &to, const TableDef &definition)
{
    QStringList oldColumns{QStringLiteral("rowid")};
    QStringList newColumns{QStringLiteral("rowid")};
    QList<std::pair<FieldKind, FieldDef>> conversions;
    for (const FieldDef &field : definition.fields) {
        for (const FieldDef &was : from.fields) {
            if (was.name.compare(field.name, Qt::CaseInsensitive) != 0)
                continue;
            oldColumns << SqlText::quote(was.name);
            newColumns << SqlText::quote(field.name);
            conversions.append({was.kind, field});
        }
    }
    QStringList marks;
    for (int i = 0; i < newColumns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(SqlText::quote(to), newColumns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    QSqlQuery rows = db.prepare(QStringLiteral("SELECT %1 FROM %2").arg(oldColumns.join(QLatin1String(", ")), SqlText::quote(from.name)));
    rows.setForwardOnly(true);
    db.run(rows);
    while (rows.next()) {
        QVariantList values{rows.value(0)};
        for (int i = 0; i < conversions.size(); ++i) {
            const QVariant value = FieldCodec::fromStorage(conversions.at(i).first, rows.value(i + 1));
            values << FieldCodec::toStorage(conversions.at(i).second, value).value_or(QVariant());
        }
        db.run(insert, values);
    }
    if (rows.lastError().isValid())
        db.fail(rows.lastError(), rows.lastQuery());
    rows.finish(); // the old table is dropped next, which a running select forbids
}

bool sameFields(const TableDef &old, const TableDef &definition)
{
    if (old.fields.size() != definition.fields.size())
        return false;
    for (int i = 0; i < old.fields.size(); ++i) {
        const FieldDef &a = old.fields.at(i);
        const FieldDef &b = definition.fields.at(i);
        if (a.name != b.name || a.kind != b.kind || (a.kind == FieldKind::Text && a.size != b.size))
            return false;
    }
    return true;
}

bool keysOnlyAdded(const TableDef &old, const TableDef &definition)
{
    const QStringList keyed = SortKey::keyedFields(definition);
    return std::all_of(old.sortKeys.cbegin(), old.sortKeys.cend(), [&](const QString &field) { return keyed.contains(field); });
}

struct StoredIndex
{
    QString name;
    QStringList columns;
    bool unique = false;
};

// The indexes made by CREATE INDEX, as the file stores them.
QList<StoredIndex> storedIndexes(SqlConnection &db, const QString &table)
{
    QSqlQuery list = db.prepare(QStringLiteral("PRAGMA main.index_list(%1)").arg(SqlText::quote(table)));
    db.run(list);
    QList<StoredIndex> indexes;
    while (list.next())
        if (list.value(3).toString() == QLatin1String("c"))
            indexes.append({list.value(1).toString(), {}, list.value(2).toInt() != 0});
    list.finish();
    for (StoredIndex &index : indexes) {
        QSqlQuery info = db.prepare(QStringLiteral("PRAGMA main.index_info(%1)").arg(SqlText::quote(index.name)));
        db.run(info);
        while (info.next())
            index.columns << info.value(2).toString();
    }
    return indexes;
}

// The fields are already the definition's: the key columns it lacks are
// added and filled where they stand and only the indexes that differ are
// made again, so a large table is not copied.
void reshapeInPlace(SqlConnection &db, const QString &table, const TableDef &old, const TableDef &definition)
{
    const QString quoted = SqlText::quote(old.name);
    const QStringList keyed = SortKey::keyedFields(definition);
    QList<StoredIndex> wanted;
    for (const IndexDef &index : definition.indexes)
        wanted.append({TableFile::storedIndexName(table, index), TableFile::storedColumns(table, definition, index), index.primary || index.unique});
    const auto same = [](const StoredIndex &a, const StoredIndex &b) {
        return a.name == b.name && a.columns == b.columns && a.unique == b.unique;
    };
    const QList<StoredIndex> stored = storedIndexes(db, old.name);
    for (const StoredIndex &index : stored)
        if (std::none_of(wanted.cbegin(), wanted.cend(), [&](const StoredIndex &w) { return same(w, index); }))
            db.exec(QStringLiteral("DROP INDEX main.%1").arg(SqlText::quote(index.name)));
    for (const QString &field : keyed)
        if (!old.sortKeys.contains(field))
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quoted, SqlText::quote(SortKey::column(field))));
    fillSortKeys(db, old.name, keyed);
    for (int i = 0; i < wanted.size(); ++i)
        if (std::none_of(stored.cbegin(), stored.cend(), [&](const StoredIndex &s) { return same(s, wanted.at(i)); }))
            createIndex(db, table, definition, definition.indexes.at(i));
}

QString unusedTableName(SqlConnection &db, const QString &wanted)
{
    const QStringList taken = tablesIn(db, QStringLiteral("main"));
    QString name = wanted;
    for (int n = 2; taken.contains(name, Qt::CaseInsensitive); ++n)
        name = wanted + QString::number(n);
    return name;
}

} // namespace

QStringList TableFile::storedColumns(const QString &table, const TableDef &definition, const IndexDef &index)
{
    const QStringList keyed = SortKey::keyedFields(definition);
    QStringList columns;
    for (const QString &name : index.fields) {
        // Checked here: SQLite would take an unknown quoted name for a text constant.
        const auto field = std::find_if(definition.fields.cbegin(), definition.fields.cend(),
                                        [&](const FieldDef &f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (field == definition.fields.cend())
            throw DbError(QStringLiteral("Índice da tabela %1 usa campo inexistente: %2").arg(table, name));
        if (!index.primary && !index.unique && !index.code && keyed.contains(field->name))
            columns << SortKey::column(field->name);
        columns << field->name;
    }
    if (columns.isEmpty())
        throw DbError(QStringLiteral("Índice da tabela %1 sem campos").arg(table));
    return columns;
}

QString TableFile::storedIndexName(const QString &table, const IndexDef &index)
{
    if (index.primary)
        return index.name.isEmpty() ? primaryMark : primaryMark + QLatin1Char(':') + index.name;
    return index.name.isEmpty() ? table + QLatin1Char('_') + index.fields.join(QLatin1Char('_')) : index.name;
}

QString TableFile::path(const QString &dir, const QString &name)
{
    return PathCase::resolve(dir, withExtension(name));
}

bool TableFile::exists(const QString &dir, const QString &name)
{
    const QFileInfo file(path(dir, name));
    return file.isFile() || file.isSymLink();
}

void TableFile::create(const QString &dir, const QString &fileName, const TableDef &definition)
{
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

void TableFile::restructure(const QString &dir, const QString &name, const TableDef &definition)
{
    const QString target = path(dir, name);
    if (QFileInfo(target).isSymLink())
        throw ForeignTableFile(target, linkReason);
    if (!QFileInfo(target).isFile())
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(target));
    const QString table = baseName(target);
    SqlConnection db(target, SqlConnection::Mode::Maintenance);
    db.begin();
    try {
        const QString current = ownTable(db, QStringLiteral("main"), table);
        const TableDef old = readFrom(db, QStringLiteral("main"), current);
        if (sameFields(old, definition) && keysOnlyAdded(old, definition)) {
            reshapeInPlace(db, table, old, definition);
            db.commit();
            return;
        }
        // SQLite's table rebuild: the new table beside the old one, the
        // records across, the old one gone, the new one under its name.
        const QString building = unusedTableName(db, table + QLatin1String("_reestruturando"));
        createTable(db, building, definition);
        copyRows(db, old, building, definition);
        fillSortKeys(db, building, SortKey::keyedFields(definition));
        db.exec(QStringLiteral("DROP TABLE %1").arg(SqlText::quote(old.name)));
        db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(SqlText::quote(building), SqlText::quote(table)));
        createIndexes(db, table, definition);
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

QString TableFile::setAside(const QString &dir, const QString &name, const QString &label)
{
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
    const TableDef definition = readDefinition(filePath);
    if (definition.sortKeys.isEmpty())
        return 0;
    SqlConnection db(filePath, SqlConnection::Mode::Maintenance);
    db.beginWrite();
    try {
        const int rewritten = fillSortKeys(db, definition.name, definition.sortKeys);
        db.commit();
        return rewritten;
    } catch (...) {
        db.rollback();
        throw;
    }
}
