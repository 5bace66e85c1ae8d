/*
 * Replaces a table file whole. The constructor takes the table's import lock and removes the
 * scratch files that killed writers left. It then creates a scratch SQLite file with the
 * definition's columns and one sort-key column per keyed field, prepares one insert and opens one
 * transaction. add() binds each row and its sort keys into that insert. finish() builds the
 * indexes, commits, closes and syncs the scratch file, clears any journal of the old table, and
 * renames the scratch file over the table. A failure discards the scratch file and releases the
 * lock, and so does destruction before finish() completes.
 */
#include "storage/FileStores.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/RecordLock.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kJournal = QStringLiteral("-journal");

// Calls fsync on a read-only descriptor of a file, or of a directory when opened with O_DIRECTORY.
// Returns false when either the open or the fsync fails.
bool syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The rows go into "<file>.importando-<pid>.tmp" beside the table; finish()
// puts the file in place with one rename over the old one. One writer at a
// time per table: the lock is byte 0 of "<Name>.lck", the byte a table's
// creator holds; under it, scratch files found were left by killed writers.
class FileTableReplacement final : public TableReplacement
{
public:
    FileTableReplacement(const QString &dir, const QString &name, const TableDef &definition)
        : definition_(definition), table_(name)
    {
        target_ = TableFile::path(dir, name);
        const QFileInfo file(target_);
        lock_ = std::make_unique<RecordLock>(file.dir().filePath(file.completeBaseName() + QStringLiteral(".lck")));
        // tryLock(0) does not wait: a lock already held refuses the import at once.
        if (!lock_->tryLock(0))
            throw DbError(QStringLiteral("A tabela %1 está sendo importada por outro usuário").arg(target_));
        QDir folder = file.dir();
        // Matches scratch files and their journals from any pid. They are removed only now that
        // the lock is held, so no live writer owns them.
        const QString pattern = file.fileName() + QStringLiteral(".importando-*.tmp");
        for (const QString &left : folder.entryList({pattern, pattern + kJournal}, QDir::Files | QDir::Hidden))
            folder.remove(left);
        // The pid sets this writer's scratch name apart; pid 1234 gives the table path followed by
        // .importando-1234.tmp.
        scratch_ = QStringLiteral("%1.importando-%2.tmp").arg(target_).arg(QCoreApplication::applicationPid());

        if (sqlite3_open_v2(QFile::encodeName(scratch_).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK)
            fail(QStringLiteral("Não foi possível criar %1").arg(scratch_));
        // The scratch file is nobody's table until the rename: a crash only
        // leaves it to be removed, so it needs no journal and no syncs until
        // finish() writes it to disk once.
        exec("PRAGMA journal_mode=OFF");
        exec("PRAGMA synchronous=OFF");
        // A negative cache_size is in KiB, so -8192 gives about 8 MiB of page cache.
        exec("PRAGMA cache_size=-8192");
        QStringList columns;
        QStringList marks;
        for (const FieldDef &f : definition_.fields) {
            columns << SqlText::quote(f.name) + QLatin1Char(' ') + FieldCodec::declaredType(f);
            marks << QStringLiteral("?");
        }
        // The sort keys the table keeps beside its indexed texts, written
        // with the rows as every program write does.
        for (const QString &field : SortKey::keyedFields(definition_)) {
            columns << SqlText::quote(SortKey::column(field)) + QLatin1String(" TEXT");
            marks << QStringLiteral("?");
            // marks.size() after the append is the 1-based parameter of the key column just added.
            // Each field that matches the name without case gets that pair; 5 fields with keyed
            // field 2 give (2, 6).
            for (int c = 0; c < definition_.fields.size(); ++c)
                if (definition_.fields.at(c).name.compare(field, Qt::CaseInsensitive) == 0)
                    keyed_.append({c, int(marks.size())});
        }
        const QString table = SqlText::quote(table_);
        exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", "))).toUtf8().constData());
        const QByteArray insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))).toUtf8();
        if (sqlite3_prepare_v2(db_, insert.constData(), -1, &insert_, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Não foi possível preparar a gravação em %1").arg(scratch_));
        // One transaction holds all the rows, and finish() commits it.
        exec("BEGIN");
    }
    ~FileTableReplacement() override
    {
        if (!finished_)
            discard();
    }

    QString scratchName() const override { return scratch_; }

    void add(const QVariantList &row) override
    {
        if (!insert_)
            throw DbError(QStringLiteral("A gravação de %1 já terminou").arg(scratch_));
        // The statement is reset and its bindings cleared first, so a row shorter than the fields
        // leaves the rest NULL instead of the previous row's values.
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
        // Values past the definition's fields are ignored.
        for (int c = 0; c < row.size() && c < definition_.fields.size(); ++c)
            bind(c + 1, row.at(c));
        for (const auto &[field, column] : keyed_)
            if (field < row.size() && !row.at(field).isNull())
                bindText(column, SortKey::of(row.at(field).toString()));
        if (sqlite3_step(insert_) != SQLITE_DONE)
            fail(QStringLiteral("Não foi possível gravar em %1").arg(scratch_));
    }

    void finish() override
    {
        if (!insert_)
            throw DbError(QStringLiteral("A gravação de %1 já terminou").arg(scratch_));
        // Finalized before COMMIT and close, because sqlite3_close refuses while a statement is
        // still open. The null insert_ also makes any later add() or finish() throw.
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        // Indexes made once over all rows are cheaper than kept up row by
        // row, on the columns the table file stores them on.
        for (const IndexDef &index : definition_.indexes) {
            QStringList fields;
            for (const QString &column : TableFile::storedColumns(table_, definition_, index))
                fields << SqlText::quote(column);
            // Primary and unique indexes are both created UNIQUE. Their names and columns come
            // from TableFile, so they match what the table file uses.
            exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                     .arg(index.primary || index.unique ? QStringLiteral("UNIQUE ") : QString(),
                          SqlText::quote(TableFile::storedIndexName(table_, index)), SqlText::quote(table_),
                          fields.join(QStringLiteral(", ")))
                     .toUtf8()
                     .constData());
        }
        exec("COMMIT");
        // db_ stays set until the close succeeds, so fail() can still report the engine's message.
        if (sqlite3_close(db_) != SQLITE_OK)
            fail(QStringLiteral("Não foi possível fechar %1").arg(scratch_));
        db_ = nullptr;
        // The scratch file's contents reach the disk before it takes the table's name.
        if (!syncPath(scratch_, false))
            fail(QStringLiteral("Não foi possível gravar %1 no disco").arg(scratch_));
        // A journal the old file left would be played back into the new one.
        if (QFileInfo::exists(target_)) {
            // The old file's journal goes to recoverJournal first. A journal still present
            // afterwards is removed, and a removal failure stops the run before the rename.
            TableFile::recoverJournal(target_);
            if (QFileInfo::exists(target_ + kJournal) && !QFile::remove(target_ + kJournal))
                fail(QStringLiteral("Não foi possível remover %1").arg(target_ + kJournal));
        }
        // The old table is replaced only here, in a single rename over it.
        if (std::rename(QFile::encodeName(scratch_).constData(), QFile::encodeName(target_).constData()) != 0)
            fail(QStringLiteral("Não foi possível colocar %1 no lugar de %2").arg(scratch_, target_));
        // Set right after the rename, so from here on neither the destructor nor anything else
        // discards the new table.
        finished_ = true;
        // The directory is synced so the rename itself reaches the disk.
        syncPath(QFileInfo(target_).absolutePath(), true);
        // The lock is released only once the new table is in place.
        lock_.reset();
    }

private:
    void bindText(int column, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(insert_, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // column is the 1-based parameter, hence column - 1 for its field. A null binds nothing, so
    // the cleared parameter stays NULL, and Bool goes in as 0 or 1. Other types go through
    // FileColumns::storedValue, which throws on a value the field refuses. The stored result is
    // bound by its type if it is a string, blob, double or 64-bit integer, and as its text
    // otherwise.
    void bind(int column, const QVariant &v)
    {
        if (v.isNull())
            return;
        switch (v.typeId()) {
        case QMetaType::QString: bindText(column, v.toString()); break;
        case QMetaType::Double: sqlite3_bind_double(insert_, column, v.toDouble()); break;
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool: sqlite3_bind_int64(insert_, column, v.toLongLong()); break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob(insert_, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QVariant stored = FileColumns::storedValue(definition_.fields.at(column - 1), v);
            if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray
                || stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong)
                bind(column, stored);
            else
                bindText(column, stored.toString());
        }
        }
    }
    void exec(const char *sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // The engine's message is copied before sqlite3_free. When there is no message, a
            // fixed text is used.
            const QString text = QString::fromUtf8(message ? message : "erro desconhecido");
            sqlite3_free(message);
            fail(text);
        }
    }
    // The engine's message is read before discard() closes the connection. It is appended only
    // when it is not empty and not already part of what. Always throws, after the scratch file is
    // discarded.
    [[noreturn]] void fail(const QString &what)
    {
        const QString engine = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
        discard();
        throw DbError(engine.isEmpty() || what.contains(engine) ? what : what + QStringLiteral(" (") + engine + QLatin1Char(')'));
    }
    // The sqlite3 finalize and close calls accept null, and the handles are nulled after release,
    // so a second call only repeats the file removals.
    void discard() noexcept
    {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        sqlite3_close(db_);
        db_ = nullptr;
        if (!scratch_.isEmpty()) {
            QFile::remove(scratch_);
            QFile::remove(scratch_ + kJournal);
        }
        lock_.reset();
    }

    TableDef definition_;
    QString table_;
    QString target_;
    QString scratch_;
    std::unique_ptr<RecordLock> lock_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    QList<std::pair<int, int>> keyed_; // field index -> key column of the insert
    // Set by finish() after the rename; the destructor discards only while it is false.
    bool finished_ = false;
};

} // namespace

namespace FileStores {

std::unique_ptr<TableReplacement> replaceTable(const QString &dir, const QString &name, const TableDef &definition)
{
    return std::make_unique<FileTableReplacement>(dir, name, definition);
}

} // namespace FileStores
