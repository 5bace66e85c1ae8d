/*
 * Copies one table between engines by streaming its rows. The source engine's definition creates
 * the table on the destination. Columns then fixes one column order: rowid, the fields, and each
 * destination sort-key column. That order is shared by a reader (FileRows over SQLite, or
 * ServerRows over a PostgreSQL cursor) and a writer (writeFile's prepared INSERT, or writeServer's
 * COPY), joined by a Next callback that fills one row per call. Server work runs inside
 * transactions; a failed file copy removes the file.
 */
#include "core/TableTransfer.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Rows fetched from the server per round.
constexpr int batchRows = 5000;

// Null when the folder's engine is not a PgEngine; tables() and copy() then treat the folder as
// one of table files.
PgEngine *serverOf(const QString &dir) { return dynamic_cast<PgEngine *>(StorageEngine::serverOf(dir)); }

// The columns a copy reads and writes, in order: the row identity, the
// fields, then the sort key of each keyed field of the destination.
struct Columns
{
    // In the definition's order; the field at index i sits at position 1 + i in every row, after
    // rowid.
    QList<FieldDef> fields;
    // Read back from the table just made on the destination, so these are the keys its own
    // definition asks for, whatever the source had.
    QStringList keyed;        // the destination's keyed fields
    QList<bool> keyInSource;  // per keyed field: the source holds its key
    // Example: with fields Codigo, Nome, Cidade and keyed field Nome, the text sits at position 2.
    QList<int> keyText;       // per keyed field: the place of its text in a row

    // Example: three fields and two keyed fields give 1 + 3 + 2 = 6 values per row.
    int size() const { return 1 + int(fields.size() + keyed.size()); }
    // Both readers select and both writers insert by this list, so a value's position in a row
    // means the same column at each end.
    QStringList names() const
    {
        QStringList all{QStringLiteral("rowid")};
        for (const FieldDef &field : fields)
            all << field.name;
        for (const QString &field : keyed)
            all << SortKey::column(field);
        return all;
    }
    // Fills the keys the source did not have from their texts.
    void makeMissingKeys(QVariantList &row) const
    {
        for (int k = 0; k < keyed.size(); ++k) {
            const QVariant &text = row.at(keyText.at(k));
            if (!keyInSource.at(k))
                row[1 + fields.size() + k] = text.isNull() ? QVariant() : QVariant(SortKey::of(text.toString()));
        }
    }
};

using Next = std::function<bool(QVariantList &)>;

// ---- Reading

// A table file's rows as SQLite holds them, in rowid order; one statement,
// so one snapshot of the file.
class FileRows
{
public:
    // Builds a SELECT over Columns::names(), putting a literal NULL in place of each key the
    // source lacks so every row still has columns.size() values. The file is opened read-only, and
    // a statement that fails to prepare throws DbError with SQLite's message.
    FileRows(const QString &dir, const TableDef &definition, const Columns &columns)
        : db_(TableFile::path(dir, definition.name), SqlConnection::Mode::ReadOnly), columns_(columns)
    {
        QStringList read;
        const QStringList names = columns.names();
        for (int i = 0; i < names.size(); ++i) {
            // Index of the sort key this column holds, negative for rowid and the fields; with
            // three fields, column 4 is key 0.
            const int key = i - 1 - int(columns.fields.size());
            read << (key >= 0 && !columns.keyInSource.at(key) ? QStringLiteral("NULL") : SqlText::quote(names.at(i)));
        }
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                   .arg(read.join(QLatin1String(", ")), SqlText::quote(definition.name))
                                   .toUtf8();
        if (sqlite3_prepare_v2(db_.handle(), sql.constData(), int(sql.size()), &statement_, nullptr) != SQLITE_OK)
            throw DbError(QStringLiteral("Erro ao ler %1: %2").arg(db_.path(), QString::fromUtf8(sqlite3_errmsg(db_.handle()))));
    }
    ~FileRows() { sqlite3_finalize(statement_); }
    // The reader owns its prepared statement and finalizes it on destruction, so copying it is
    // forbidden.
    FileRows(const FileRows &) = delete;
    FileRows &operator=(const FileRows &) = delete;

    // Steps the statement once: SQLITE_DONE ends the rows with false, and any other result than a
    // row throws DbError. Each column keeps SQLite's stored type (integer as qlonglong, real as
    // double, text decoded as UTF-8 by its byte length, blob as bytes, null as an empty QVariant),
    // which writeFile binds back the same way.
    bool next(QVariantList &row)
    {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            throw DbError(QStringLiteral("Erro ao ler %1: %2").arg(db_.path(), QString::fromUtf8(sqlite3_errmsg(db_.handle()))));
        row.clear();
        for (int i = 0; i < columns_.size(); ++i) {
            switch (sqlite3_column_type(statement_, i)) {
            case SQLITE_INTEGER: row << QVariant(qlonglong(sqlite3_column_int64(statement_, i))); break;
            case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(statement_, i)); break;
            case SQLITE_TEXT:
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement_, i)),
                                                  sqlite3_column_bytes(statement_, i)));
                break;
            case SQLITE_BLOB: {
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement_, i));
                // SQLite gives a null pointer for a zero-length blob, so an empty string literal
                // stands in for the source bytes of the empty QByteArray.
                row << QVariant(QByteArray(bytes ? bytes : "", sqlite3_column_bytes(statement_, i)));
                break;
            }
            default: row << QVariant();
            }
        }
        columns_.makeMissingKeys(row);
        return true;
    }

private:
    SqlConnection db_;
    // Refers to the Columns of copyRows, which outlives this reader.
    const Columns &columns_;
    sqlite3_stmt *statement_ = nullptr;
};

// A server table's rows in rowid order through a cursor of the connection's
// transaction (a savepoint of it), batchRows at a time, each value in the
// form a table file stores it: dates and times as their ISO text, logicals
// 0/1; texts and bytes as they are (an empty text is no null there).
class ServerRows
{
public:
    // Each value is read under its server column name from PgNames::column, and absent keys are
    // read as a literal NULL, as in FileRows. The cursor is declared inside transaction_, which a
    // cursor without WITH HOLD requires.
    ServerRows(PgEngine &engine, const QString &dir, const TableDef &definition, const Columns &columns)
        : db_(engine.connection()), transaction_(db_), columns_(columns)
    {
        QStringList read;
        const QStringList names = columns.names();
        for (int i = 0; i < names.size(); ++i) {
            const int key = i - 1 - int(columns.fields.size());
            read << (key >= 0 && !columns.keyInSource.at(key) ? QStringLiteral("NULL")
                                                               : SqlText::quote(PgNames::column(names.at(i))));
        }
        db_.exec(QStringLiteral("DECLARE rx_copy NO SCROLL CURSOR FOR SELECT %1 FROM %2 ORDER BY rowid")
                     .arg(read.join(QLatin1String(", ")), PgNames::qualified(engine.folderOf(dir), definition.name)));
    }
    ~ServerRows() = default; // the savepoint's rollback closes the cursor

    // Serves rows from the current batch and fetches the next batchRows only when it is used up.
    // An empty fetch ends the rows. Example: 12,000 rows come in fetches of 5000, 5000 and 2000,
    // and the fourth, empty, fetch returns false.
    bool next(QVariantList &row)
    {
        if (at_ == batch_.rows()) {
            batch_ = db_.exec(QStringLiteral("FETCH %1 FROM rx_copy").arg(batchRows));
            at_ = 0;
            if (batch_.rows() == 0)
                return false;
        }
        row.clear();
        row << batch_.value(at_, 0);
        for (int i = 0; i < columns_.fields.size(); ++i) {
            const FieldDef &field = columns_.fields.at(i);
            const QVariant value = batch_.value(at_, i + 1);
            // Only these kinds change form; FieldCodec::toStorage turns them into what a table
            // file stores, and a value it cannot convert becomes null. Texts, numbers and bytes
            // pass on as the server result gives them.
            switch (field.kind) {
            case FieldKind::Date:
            case FieldKind::Time:
            case FieldKind::Timestamp:
            case FieldKind::Logical:
                row << (value.isNull() ? QVariant() : FieldCodec::toStorage(field, value).value_or(QVariant()));
                break;
            default: row << value;
            }
        }
        // Key columns pass on as fetched, the NULL placeholders included, and makeMissingKeys then
        // fills those.
        for (int k = 0; k < columns_.keyed.size(); ++k)
            row << batch_.value(at_, 1 + int(columns_.fields.size()) + k);
        columns_.makeMissingKeys(row);
        ++at_;
        return true;
    }

private:
    PgConnection &db_;
    // Declared after db_ so it is built on the connection before the constructor body declares the
    // cursor; it is destroyed without commit.
    PgTransaction transaction_;
    const Columns &columns_;
    // at_ is the next row of batch_ to hand out.
    PgResult batch_{nullptr};
    int at_ = 0;
};

// ---- Writing

qint64 writeFile(const QString &dir, const TableDef &definition, const Columns &columns, const Next &next)
{
    // Fills the table file already made by copy() in one SQLite transaction, one prepared INSERT
    // reused for every row from next. It returns the number of rows inserted; any SQLite failure
    // throws DbError and copy() then removes the file.
    const QString path = TableFile::path(dir, definition.name);
    SqlConnection db(path, SqlConnection::Mode::Maintenance);
    QStringList names, marks;
    for (const QString &name : columns.names()) {
        names << SqlText::quote(name);
        marks << QStringLiteral("?");
    }
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(SqlText::quote(definition.name), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")))
                               .toUtf8();
    // Reads SQLite's latest message on this connection, so it is called right after the failing
    // call.
    const auto failed = [&] {
        return DbError(QStringLiteral("Erro ao gravar %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db.handle()))));
    };
    db.begin();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        throw failed();
    // Finalizes the statement on every way out of the function, a thrown DbError included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(statement, sqlite3_finalize);
    qint64 rows = 0;
    QVariantList row;
    while (next(row)) {
        // Binds each value by its QVariant type: null as NULL, bytes as a blob, double as real,
        // int, long long or bool as a 64-bit integer, and anything else as its UTF-8 text.
        // SQLITE_TRANSIENT makes SQLite copy the buffer, because bytes and text are destroyed at
        // the end of their branch, before the step.
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &value = row.at(i);
            int rc = SQLITE_OK;
            if (value.isNull()) {
                rc = sqlite3_bind_null(statement, i + 1);
            } else if (value.typeId() == QMetaType::QByteArray) {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob64(statement, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            } else if (value.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
            } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int || value.typeId() == QMetaType::Bool) {
                rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            } else {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text64(statement, i + 1, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
            if (rc != SQLITE_OK)
                throw failed();
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw failed();
        // Makes the statement ready to run again; every row binds all columns.size() parameters,
        // so no value from the previous row is left bound.
        sqlite3_reset(statement);
        ++rows;
    }
    db.commit();
    return rows;
}

// Streams the rows through copyIn in Columns order inside a transaction of the destination
// connection, which is nested in copy()'s own, and returns the count copyIn reports.
qint64 writeServer(PgEngine &engine, const QString &dir, const TableDef &definition, const Columns &columns, const Next &next)
{
    PgConnection &db = engine.connection();
    PgTransaction transaction(db);
    const QString table = PgNames::qualified(engine.folderOf(dir), definition.name);
    QStringList names;
    for (const QString &name : columns.names())
        names << SqlText::quote(PgNames::column(name));
    const qint64 rows = db.copyIn(table, names, next);
    // The identity goes on after the highest row copied, as a file's does.
    db.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, 'rowid'), m) FROM (SELECT max(rowid) AS m FROM %1) s "
                           "WHERE m IS NOT NULL")
                .arg(table),
            {table});
    transaction.commit();
    return rows;
}

// The rows of the table made in toDir, with their keys; in copyRows below.
qint64 copyRows(const TableDef &definition, const QStringList &sourceKeys, const QString &fromDir, PgEngine *fromServer,
                const QString &toDir, PgEngine *toServer);

} // namespace

// On a server, names the ordinary and partitioned tables of the folder's schema, skipping catalog
// names with '.' or '#', each given under the name its stored definition holds. Otherwise it names
// the folder's ".db" files in name order, without the extension and without any name that still
// contains a dot.
QStringList TableTransfer::tables(const QString &dir)
{
    QStringList names;
    if (PgEngine *server = serverOf(dir)) {
        const QString folder = server->folderOf(dir);
        PgConnection &db = server->connection();
        const PgResult rows = db.exec(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                     "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') ORDER BY c.relname"),
                                      {PgNames::schema(folder)});
        for (int r = 0; r < rows.rows(); ++r) {
            const QString bare = rows.value(r, 0).toString();
            if (!bare.contains(QLatin1Char('.')) && !bare.contains(QLatin1Char('#')))
                names << PgSchema::definition(db, folder, bare).name;
        }
        return names;
    }
    for (QString name : QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
        name.chop(3);
        if (!name.contains(QLatin1Char('.')))
            names << name;
    }
    return names;
}

// The source definition gives the fields and keys, but the table is made under name as asked,
// whatever name the definition held. sourceKeys is kept so copyRows can tell which destination
// keys the source already had.
qint64 TableTransfer::copy(const QString &fromDir, const QString &toDir, const QString &name)
{
    StorageEngine &to = StorageEngine::of(toDir);
    TableDef definition = StorageEngine::of(fromDir).readDefinition(fromDir, name);
    const QStringList sourceKeys = definition.sortKeys;
    definition.name = name;
    PgEngine *fromServer = serverOf(fromDir);
    PgEngine *toServer = serverOf(toDir);
    // One connection cannot read a cursor while it takes a COPY.
    if (fromServer && toServer && &toServer->connection() == &fromServer->connection())
        throw DbError(QStringLiteral("Uma tabela não é copiada para o mesmo servidor pela mesma conexão."));
    // mkpath also succeeds when the folder already exists.
    if (!toServer && !QDir().mkpath(toDir))
        throw DbError(QString::fromUtf8("Não foi possível criar o diretório %1").arg(toDir));
    // The table made and filled in one transaction (or savepoint) on the
    // server, so a failure leaves no table there either.
    std::optional<PgTransaction> serverTransaction;
    // Begun before to.create so that the new table itself is part of what a failure undoes.
    if (toServer)
        serverTransaction.emplace(toServer->connection());
    to.create(toDir, name, definition);
    try {
        const qint64 rows = copyRows(definition, sourceKeys, fromDir, fromServer, toDir, toServer);
        if (serverTransaction)
            serverTransaction->commit();
        return rows;
    } catch (...) {
        // A table file half made is no copy: nothing of it stays.
        if (!toServer) {
            // Removes the table file and its SQLite rollback journal. On a server the unwinding
            // destroys serverTransaction uncommitted instead.
            const QString path = TableFile::path(toDir, name);
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        throw;
    }
}

// Only a server folder can be the destination. The DROP and the whole copy() share one
// transaction, which copy() nests its own in; commit runs only after copy() returns, so a throw
// leaves the transaction uncommitted. IF EXISTS lets a table missing on the server be copied like
// a new one.
qint64 TableTransfer::replace(const QString &fromDir, const QString &toDir, const QString &name)
{
    PgEngine *toServer = serverOf(toDir);
    if (!toServer)
        throw DbError(QStringLiteral("%1 não é um diretório de tabelas no servidor.").arg(toDir));
    PgConnection &db = toServer->connection();
    PgTransaction transaction(db);
    // Its indexes, identity and comment go with it.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(PgNames::qualified(toServer->folderOf(toDir), name)));
    const qint64 rows = copy(fromDir, toDir, name);
    transaction.commit();
    return rows;
}

namespace {

// Matches each destination key to its field case-insensitively and records whether the source had
// it; a key with no such field throws DbError. Example: fields Codigo, Nome, Cidade and key nome
// give keyText 2 and key column 4. The reader is chosen by the source engine and the writer by the
// destination.
qint64 copyRows(const TableDef &definition, const QStringList &sourceKeys, const QString &fromDir, PgEngine *fromServer,
                const QString &toDir, PgEngine *toServer)
{
    StorageEngine &to = StorageEngine::of(toDir);
    const QString &name = definition.name;

    Columns columns;
    columns.fields = definition.fields;
    columns.keyed = to.readDefinition(toDir, name).sortKeys;
    for (const QString &field : std::as_const(columns.keyed)) {
        columns.keyInSource << sourceKeys.contains(field, Qt::CaseInsensitive);
        const auto text = std::find_if(columns.fields.cbegin(), columns.fields.cend(), [&](const FieldDef &f) {
            return f.name.compare(field, Qt::CaseInsensitive) == 0;
        });
        if (text == columns.fields.cend())
            throw DbError(QStringLiteral("O campo %1 da tabela %2 não foi encontrado.").arg(field, name));
        columns.keyText << 1 + int(text - columns.fields.cbegin());
    }

    std::unique_ptr<FileRows> fileRows;
    std::unique_ptr<ServerRows> serverRows;
    Next next;
    if (fromServer) {
        serverRows = std::make_unique<ServerRows>(*fromServer, fromDir, definition, columns);
        // The lambdas capture the reader pointers by reference; those live until copyRows returns,
        // after the writer has taken every row.
        next = [&](QVariantList &row) { return serverRows->next(row); };
    } else {
        fileRows = std::make_unique<FileRows>(fromDir, definition, columns);
        next = [&](QVariantList &row) { return fileRows->next(row); };
    }
    if (toServer)
        return writeServer(*toServer, toDir, definition, columns, next);
    return writeFile(toDir, definition, columns, next);
}

} // namespace
