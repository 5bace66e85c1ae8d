/*
 * Runs a statement for Query through the QuerySource that StorageEngine::of(directory_) compiles
 * on each open or execSql, binding values_ when it starts and stepping forward one row per
 * readRow. The cursor state (open_, eof_, rowIndex_, columns_) is reset by close, which every
 * change of directory or SQL and every compilation calls first. A value asked for while eof_ is
 * set, or for a column out of range, comes back empty without reaching the source.
 */
#include "storage/Query.h"

#include "storage/DbError.h"
#include "storage/StorageEngine.h"

Query::Query() = default;

Query::~Query()
{
    close();
}

void Query::setDirectory(const QString &dir)
{
    close();
    directory_ = dir;
}

void Query::setSql(const QString &sql)
{
    close();
    sql_ = sql;
    translated_.clear();
    values_.clear();
}

void Query::bindValue(const QString &name, const QVariant &value)
{
    // ":Cod" and "COD" both become "cod", the form valuesOf looks names up by; binding a name
    // again replaces its value.
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    values_.insert(key.toLower(), value);
}

// Every open and execSql compiles anew, so a table changed in between is
// read as it is now.
void Query::compile()
{
    close();
    source_ = StorageEngine::of(directory_).query(directory_, sql_);
    translated_ = source_->translated();
}

void Query::open()
{
    compile();
    try {
        source_->start(values_);
        for (int i = 0; i < source_->columnCount(); ++i)
            columns_ << source_->columnName(i);
        open_ = true;
        // Set before readRow, which raises it to 0 on the first row, the case first() returns
        // early on.
        rowIndex_ = -1;
        readRow();
    } catch (...) {
        close();
        throw;
    }
}

void Query::close()
{
    source_.reset();
    columns_.clear();
    open_ = false;
    eof_ = true;
    rowIndex_ = -1;
}

int Query::execSql()
{
    compile();
    int changed = 0;
    try {
        changed = source_->execute(values_);
    } catch (...) {
        close();
        throw;
    }
    close();
    return changed;
}

void Query::readRow()
{
    eof_ = true;
    if (source_->step()) {
        ++rowIndex_;
        eof_ = false;
    }
}

void Query::requireOpen() const
{
    if (!open_)
        throw DbError(QStringLiteral("A consulta não está aberta\nSQL:\n") + sql_);
}

void Query::first()
{
    requireOpen();
    // Already on the first row, so the select need not run again.
    if (rowIndex_ == 0 && !eof_)
        return;
    rowIndex_ = -1;
    source_->start(values_);
    readRow();
}

void Query::next()
{
    requireOpen();
    if (!eof_)
        readRow();
}

QVariant Query::value(const QString &column) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return value(i);
    throw DbError(QStringLiteral("Campo \"%1\" não existe no resultado\nSQL:\n%2").arg(column, sql_));
}

QVariant Query::value(int column) const
{
    if (eof_ || column < 0 || column >= columns_.size())
        return QVariant();
    return source_->value(column);
}

QString Query::text(int column) const
{
    return QString::fromUtf8(utf8(column));
}

QByteArrayView Query::utf8(int column) const
{
    if (eof_ || column < 0 || column >= columns_.size())
        return {};
    return source_->utf8(column);
}

QList<QVariantList> Query::rows()
{
    QList<QVariantList> all;
    // first() restarts the select, so the rows are reread from the top even after the cursor has
    // moved.
    for (first(); !eof_; next()) {
        QVariantList row;
        for (int i = 0; i < columns_.size(); ++i)
            row << value(i);
        all << row;
    }
    return all;
}

int Query::recordCount()
{
    requireOpen();
    return source_->count(values_);
}
