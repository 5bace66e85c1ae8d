/*
 * Copies an old table's records into a table of the installation being built: a file opened
 * directly with SQLite, or a server table reached through a TableSession. The constructor maps the
 * old fields to columns. prepare, run on the first add or else in finish, then fixes the parameter
 * order: one value per target, followed by the sort keys. For a file, add binds each record to one
 * prepared INSERT inside a single transaction and turns constraint failures into refusals. For a
 * server, add checks unique indexes in memory and queues rows that flush sends by COPY; finish
 * flushes and commits, or commits, closes and fsyncs the file.
 */
#include "TableCopy.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

TableCopy::TableCopy(const QString &filePath, const QStringList &oldFields)
    : path_(filePath)
{
    const QFileInfo file(filePath);
    // A server behind the table's directory chooses the path: the session supplies the columns and
    // takes the rows, and db_ stays null; otherwise the file's own columns are read and the file
    // is opened below.
    if (StorageEngine::serverOf(file.absolutePath())) {
        session_ = TableSession::open(file.absolutePath(), {file.completeBaseName()});
        columns_ = session_->columns();
    } else {
        columns_ = FileColumns::read(filePath);
    }
    // Each old field the table has becomes a target that remembers its place i in the record
    // values; for old fields A, B, C where only A and C exist, the targets read places 0 and 2 and
    // B is reported by skippedFields.
    for (int i = 0; i < oldFields.size(); ++i) {
        if (!columns_.has(oldFields.at(i))) {
            skipped_ << oldFields.at(i);
            continue;
        }
        Target target;
        target.column = columns_.def(oldFields.at(i));
        target.from = i;
        targets_ << target;
    }
    definition_ = TableFile::readDefinition(filePath);
    // primary_ keeps the primary key's fields in index order and lower case, so refusal can
    // compare a refused index's field list against it.
    for (const IndexDef &index : std::as_const(definition_.indexes))
        if (index.primary)
            for (const QString &field : index.fields)
                primary_ << field.toLower();
    if (session_)
        return;
    if (sqlite3_open_v2(QFile::encodeName(filePath).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8("Não foi possível abrir %1").arg(filePath));
    // The file is nobody's until the new installation is put in place: a
    // failure throws the whole installation away, so the journal (for a table
    // given up, rolled back) stays in memory, and
    // finish() writes it to disk once.
    exec("PRAGMA journal_mode=MEMORY");
    // With synchronous off SQLite does not sync on commit; finish syncs the file itself once at
    // the end.
    exec("PRAGMA synchronous=OFF");
    // A negative cache_size counts kibibytes, so this asks for about 32 MiB of page cache.
    exec("PRAGMA cache_size=-32768");
}

// If finish never ran, closing the connection with its transaction still open rolls it back; after
// finish both pointers are null and these calls do nothing.
TableCopy::~TableCopy()
{
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
}

void TableCopy::setFixed(const QString &field, const QVariant &value)
{
    // A field already fed by an old field is switched to the fixed value, a column no old field
    // fed gets a new target, and a field the table lacks is ignored; calls must come before the
    // first add or finish, because prepare fixes the parameters from targets_.
    for (Target &target : targets_)
        if (target.column.name.compare(field, Qt::CaseInsensitive) == 0) {
            target.from = -1;
            target.fixed = value;
            return;
        }
    if (!columns_.has(field))
        return;
    Target target;
    target.column = columns_.def(field);
    target.fixed = value;
    targets_ << target;
}

void TableCopy::prepare()
{
    QStringList names, marks;
    // Parameters go one per target in targets_ order, then one sort key per target whose column
    // keeps one; parameters builds each record's values in the same order.
    for (const Target &target : std::as_const(targets_)) {
        names << columns_.col(target.column.name);
        marks << QStringLiteral("?");
    }
    for (Target &target : targets_) {
        const QString key = columns_.keyCol(target.column.name);
        if (key.isEmpty())
            continue;
        names << key;
        marks << QStringLiteral("?");
        // keyParameter is the 1-based place of the key's mark: with three targets where only the
        // second keeps a key there are four marks and its keyParameter is 4, while 0 still means
        // no key.
        target.keyParameter = int(marks.size());
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(columns_.sql, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (session_) {
        // The tables a migration fills are empty (the build's own rows are
        // in the tables it keeps): the rows go by COPY, a batch at a time,
        // and the unique indexes are checked here, so a refused row is told
        // as the files tell it and the others go on.
        session_->beginWrite();
        prepared_ = true;
        // copyColumns_ repeats the statement's order with the server's column names, so each
        // queued parameter row lines up with the COPY columns.
        for (const Target &target : std::as_const(targets_))
            copyColumns_ << SqlText::quote(PgNames::column(target.column.name));
        for (const Target &target : std::as_const(targets_))
            if (target.keyParameter)
                copyColumns_ << SqlText::quote(PgNames::column(SortKey::column(target.column.name)));
        // places lists, in the index's field order, the positions of the matching targets, which
        // are also their positions in a parameter row because the field values come before the
        // keys.
        for (const IndexDef &index : std::as_const(definition_.indexes)) {
            if (!index.primary && !index.unique)
                continue;
            QList<int> places;
            for (const QString &field : index.fields)
                for (int i = 0; i < targets_.size(); ++i)
                    if (targets_.at(i).column.name.compare(field, Qt::CaseInsensitive) == 0)
                        places << i;
            // A field the copy leaves empty makes every row distinct.
            if (places.size() == index.fields.size())
                uniques_.append({index, places});
        }
        // One set of taken keys per checked index, matched to uniques_ by position.
        taken_.resize(uniques_.size());
        return;
    }
    const QByteArray sql = insert.toUtf8();
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &insert_, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8("Não foi possível preparar a gravação em %1").arg(path_));
    // Every row of the file goes into this one transaction, committed only by finish.
    exec("BEGIN");
    prepared_ = true;
}

bool TableCopy::parameters(const QVariantList &values, QVariantList *out, QString *reason) const
{
    out->clear();
    QVariantList keys;
    for (const Target &target : targets_) {
        QVariant stored;
        try {
            // A fixed target ignores the record; any other needs values to have an entry at its
            // old field's place. A value the column cannot hold throws DbError, whose message
            // becomes the reason and drops the whole record.
            stored = FileColumns::storedValue(target.column, target.from < 0 ? target.fixed : values.at(target.from));
        } catch (const DbError &e) {
            *reason = e.message();
            return false;
        }
        *out << stored;
        // The sort key is computed from the stored value, so it matches what the column holds; an
        // empty value gets an empty key.
        if (target.keyParameter)
            keys << (stored.isNull() ? QVariant() : QVariant(SortKey::of(stored.toString())));
    }
    *out << keys;
    return true;
}

bool TableCopy::add(const QVariantList &values, QString *reason)
{
    // prepare runs once, on the first record, so setFixed calls made earlier shape the statement.
    if (!prepared_)
        prepare();
    QVariantList stored;
    if (!parameters(values, &stored, reason))
        return false;
    if (session_)
        return addOnServer(stored, reason);
    // reset lets the statement run again after the previous step; every parameter is bound anew
    // below, overwriting the last record's values.
    sqlite3_reset(insert_);
    for (int i = 0; i < stored.size(); ++i) {
        const QVariant &value = stored.at(i);
        // An invalid QVariant binds null; 64-bit integers, doubles and byte arrays keep their
        // SQLite types, and anything else is bound as UTF-16 text whose byte length is twice its
        // QChar count.
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(insert_, i + 1);
            break;
        case QMetaType::LongLong:
            sqlite3_bind_int64(insert_, i + 1, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(insert_, i + 1, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local array is gone before
            // the step.
            sqlite3_bind_blob(insert_, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = value.toString();
            sqlite3_bind_text16(insert_, i + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    const int rc = sqlite3_step(insert_);
    if (rc == SQLITE_DONE)
        return true;
    // Extended result codes keep the primary code in the low byte, so every kind of constraint
    // failure becomes a refusal and the copy goes on; other errors throw.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        *reason = refusalOf(rc);
        return false;
    }
    fail(QString::fromUtf8("Não foi possível gravar em %1").arg(path_));
}

bool TableCopy::addOnServer(const QVariantList &parameters, QString *reason)
{
    // A row that reuses a unique value is refused before it is queued, and nothing of it is
    // registered.
    if (const int index = takenIndex(parameters); index >= 0) {
        *reason = refusal(uniques_.at(index).first.fields);
        return false;
    }
    pending_ << parameters;
    // Sending at 5000 queued rows keeps memory bounded; the remainder goes in finish.
    if (pending_.size() >= 5000)
        flush();
    return true;
}

int TableCopy::takenIndex(const QVariantList &parameters)
{
    QStringList keys;
    // Keys for all indexes are built first and registered only when none collides, so a refused
    // row leaves no values behind that would refuse later rows.
    for (int u = 0; u < uniques_.size(); ++u) {
        QStringList values;
        for (const int place : uniques_.at(u).second) {
            // Empty values never collide, as in the server's (and the files') unique indexes.
            if (parameters.at(place).isNull()) {
                values.clear();
                break;
            }
            values << parameters.at(place).toString();
        }
        // Joining with the unit separator 0x1f keeps ("1","23") and ("12","3") apart as different
        // keys.
        keys << (values.isEmpty() ? QString() : values.join(QChar(0x1f)));
        if (!keys.last().isEmpty() && taken_.at(u).contains(keys.last()))
            return u;
    }
    for (int u = 0; u < uniques_.size(); ++u)
        if (!keys.at(u).isEmpty())
            taken_[u].insert(keys.at(u));
    return -1;
}

void TableCopy::flush()
{
    if (pending_.isEmpty())
        return;
    // The engine is looked up for each batch from the table's directory; only a PgEngine can take
    // COPY, so any other throws.
    auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(QFileInfo(path_).absolutePath()));
    if (!server)
        throw DbError(QString::fromUtf8("Não foi possível gravar em %1").arg(path_));
    qsizetype at = 0;
    // copyIn pulls rows through the callback, which hands out pending_ in order and returns false
    // after the last one.
    server->connection().copyIn(columns_.sql, copyColumns_, [&](QVariantList &row) {
        if (at == pending_.size())
            return false;
        row = pending_.at(at++);
        return true;
    });
    pending_.clear();
}

// "UNIQUE constraint failed: TbCli.cod_cli" in the user's words.
QString TableCopy::refusalOf(int) const
{
    // The field names come from SQLite's own message: for "UNIQUE constraint failed: T.a, T.b" the
    // text after the first colon is split at commas and each part keeps what follows its last dot,
    // giving a and b.
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db_));
    QStringList fields;
    const qsizetype colon = engine.indexOf(QLatin1Char(':'));
    for (const QString &part : engine.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        fields << part.section(QLatin1Char('.'), -1).trimmed();
    return refusal(fields);
}

QString TableCopy::refusal(const QStringList &fields) const
{
    QStringList lower;
    for (const QString &field : fields)
        lower << field.toLower();
    // The primary-key wording is used only when the fields equal the primary key's fields in the
    // same order, case aside; every other index gets the unique-index wording.
    if (!primary_.isEmpty() && lower == primary_)
        return QString::fromUtf8("chave primária repetida (%1)").arg(fields.join(QStringLiteral(", ")));
    return QString::fromUtf8("valor repetido em índice único (%1)").arg(fields.join(QStringLiteral(", ")));
}

void TableCopy::finish()
{
    // A table that received no record is still prepared, so there is a transaction or write
    // session to commit.
    if (!prepared_)
        prepare();
    if (session_) {
        // The last, partial batch goes by COPY before the commit.
        flush();
        session_->commit();
        return;
    }
    exec("COMMIT");
    // The statement is finalized before the close, and both pointers are nulled so the destructor
    // does not release them again.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
    // With synchronous off the file may still be unsynced, so it is reopened read-only and
    // fsynced; failing to open or sync throws.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw DbError(QString::fromUtf8("Não foi possível gravar %1 no disco").arg(path_));
    }
    ::close(fd);
}

void TableCopy::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocates the message and sqlite3_free releases it; a missing message gets a
        // generic text.
        const QString text = QString::fromUtf8(message ? message : "erro desconhecido");
        sqlite3_free(message);
        fail(text);
    }
}

void TableCopy::fail(const QString &what)
{
    const QString engine = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    // The connection's last error is appended in parentheses unless it is empty or already part of
    // what, as with exec, whose text is that same message.
    throw DbError(engine.isEmpty() || what.contains(engine) ? what : what + QStringLiteral(" (") + engine + QLatin1Char(')'));
}
