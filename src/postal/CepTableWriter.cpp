#include "postal/CepTableWriter.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/RecordLock.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const kMembers[] = {"cep", "uf", "cid", "desc", "titulo", "tipo", "bai"};
const QString kJournal = QStringLiteral("-journal");

const QString &member(const PostalEntry &e, int i)
{
    const QString *all[] = {&e.cep, &e.uf, &e.cid, &e.desc, &e.titulo, &e.tipo, &e.bai};
    return *all[i];
}

bool syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

CepTableWriter::CepTableWriter(const QString &tabelasDir, const TableDef &definition) : definition_(definition)
{
    target_ = TableFile::path(tabelasDir, PostalLookup::tableName());
    const QFileInfo file(target_);
    lock_ = std::make_unique<RecordLock>(file.dir().filePath(file.completeBaseName() + QStringLiteral(".lck")));
    if (!lock_->tryLock(0))
        throw DbError(QStringLiteral("A tabela %1 está sendo importada por outro usuário").arg(target_));
    // Under the lock no other writer lives: what scratch files there are
    // were left by killed ones.
    QDir dir = file.dir();
    const QString pattern = file.fileName() + QStringLiteral(".importando-*.tmp");
    for (const QString &name : dir.entryList({pattern, pattern + kJournal}, QDir::Files | QDir::Hidden))
        dir.remove(name);
    scratch_ = QStringLiteral("%1.importando-%2.tmp").arg(target_).arg(QCoreApplication::applicationPid());

    if (sqlite3_open_v2(QFile::encodeName(scratch_).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        fail(QStringLiteral("Não foi possível criar %1").arg(scratch_));
    // The scratch file is nobody's table until the rename: a crash only
    // leaves it to be removed, so it needs no journal and no syncs until
    // finish() writes it to disk once.
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA cache_size=-8192");
    QStringList columns;
    QStringList marks;
    for (int c = 0; c < definition_.fields.size(); ++c) {
        const FieldDef &f = definition_.fields.at(c);
        columns << SqlText::quote(f.name) + QLatin1Char(' ') + FieldCodec::declaredType(f);
        marks << QStringLiteral("?");
        for (int m = 0; m < 7; ++m)
            if (f.name.compare(QLatin1String(kMembers[m]), Qt::CaseInsensitive) == 0) {
                column_[m] = c + 1;
                size_[m] = f.kind == FieldKind::Text ? f.size : 0;
            }
    }
    // The sort keys the table keeps beside its indexed texts (see SortKey),
    // written with the rows as every program write does.
    for (const QString &field : SortKey::keyedFields(definition_)) {
        columns << SqlText::quote(SortKey::column(field)) + QLatin1String(" TEXT");
        marks << QStringLiteral("?");
        for (int m = 0; m < 7; ++m)
            if (field.compare(QLatin1String(kMembers[m]), Qt::CaseInsensitive) == 0)
                keyColumn_[m] = int(marks.size());
    }
    if (column_[0] < 0)
        fail(QStringLiteral("A definição da tabela de CEP não tem o campo cep"));
    const QString table = SqlText::quote(PostalLookup::tableName());
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", "))).toUtf8().constData());
    const QByteArray insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))).toUtf8();
    if (sqlite3_prepare_v2(db_, insert.constData(), -1, &insert_, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Não foi possível preparar a gravação em %1").arg(scratch_));
    exec("BEGIN");
}

CepTableWriter::~CepTableWriter()
{
    if (!finished_)
        discard();
}

void CepTableWriter::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "erro desconhecido");
        sqlite3_free(message);
        fail(text);
    }
}

void CepTableWriter::fail(const QString &what)
{
    const QString engine = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    discard();
    throw DbError(engine.isEmpty() || what.contains(engine) ? what : what + QStringLiteral(" (") + engine + QLatin1Char(')'));
}

void CepTableWriter::discard() noexcept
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

void CepTableWriter::add(const PostalEntry &entry)
{
    if (!insert_)
        throw DbError(QStringLiteral("A gravação de %1 já terminou").arg(scratch_));
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    for (int m = 0; m < 7; ++m) {
        if (column_[m] < 0)
            continue;
        const QString &value = member(entry, m);
        if (value.isEmpty())
            continue;
        const QString stored = size_[m] > 0 ? value.left(size_[m]) : value;
        const QByteArray utf8 = stored.toUtf8();
        sqlite3_bind_text(insert_, column_[m], utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (keyColumn_[m] > 0) {
            const QByteArray key = SortKey::of(stored).toUtf8();
            sqlite3_bind_text(insert_, keyColumn_[m], key.constData(), int(key.size()), SQLITE_TRANSIENT);
        }
    }
    if (sqlite3_step(insert_) != SQLITE_DONE)
        fail(QStringLiteral("Não foi possível gravar em %1").arg(scratch_));
    ++rows_;
}

void CepTableWriter::finish()
{
    if (!insert_)
        throw DbError(QStringLiteral("A gravação de %1 já terminou").arg(scratch_));
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    // Indexes made once over all rows are cheaper than kept up row by row,
    // on the columns the table file stores them on.
    const QString table = PostalLookup::tableName();
    for (const IndexDef &index : definition_.indexes) {
        QStringList fields;
        for (const QString &column : TableFile::storedColumns(table, definition_, index))
            fields << SqlText::quote(column);
        exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                 .arg(index.primary || index.unique ? QStringLiteral("UNIQUE ") : QString(),
                      SqlText::quote(TableFile::storedIndexName(table, index)), SqlText::quote(table),
                      fields.join(QStringLiteral(", ")))
                 .toUtf8()
                 .constData());
    }
    exec("COMMIT");
    if (sqlite3_close(db_) != SQLITE_OK)
        fail(QStringLiteral("Não foi possível fechar %1").arg(scratch_));
    db_ = nullptr;
    if (!syncPath(scratch_, false))
        fail(QStringLiteral("Não foi possível gravar %1 no disco").arg(scratch_));
    // A journal the old file left would be played back into the new one.
    if (QFileInfo::exists(target_)) {
        TableFile::recoverJournal(target_);
        if (QFileInfo::exists(target_ + kJournal) && !QFile::remove(target_ + kJournal))
            fail(QStringLiteral("Não foi possível remover %1").arg(target_ + kJournal));
    }
    if (std::rename(QFile::encodeName(scratch_).constData(), QFile::encodeName(target_).constData()) != 0)
        fail(QStringLiteral("Não foi possível colocar %1 no lugar de %2").arg(scratch_, target_));
    finished_ = true;
    syncPath(QFileInfo(target_).absolutePath(), true);
    lock_.reset();
}
