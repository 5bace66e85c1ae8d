#pragma once

#include "storage/QuerySource.h"

#include <QByteArrayView>
#include <QStringList>
#include <QVariantList>

#include <memory>

// Local SQL over the tables of one directory, in the program's old dialect
// (see SqlDialect), with named parameters, on the engine of the directory
// (StorageEngine::query: the table files, or the server). open() runs a
// select and stands on its first row; rows are read forward as the cursor
// moves, so a large result is never held whole, and a value becomes a
// QVariant only when asked for. execSql() runs an update or delete.
// Failures throw DbError carrying the engine's message and the statement as
// written (originalSql(), for the SQL error log).
class Query
{
public:
    Query();
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void setDirectory(const QString &dir);
    const QString &directory() const { return directory_; }
    // Closes the query and forgets the values bound so far.
    void setSql(const QString &sql);
    // The statement as written, with its lines as given.
    const QString &originalSql() const { return sql_; }
    // The statement as the engine runs it (empty before the first open or execSql).
    const QString &translatedSql() const { return translated_; }

    // Parameter names are matched without case; a parameter named twice takes
    // one value.
    void bindValue(const QString &name, const QVariant &value);

    void open();
    void close();
    bool isOpen() const { return open_; }
    // Rows changed by the statement.
    int execSql();

    void first();
    void next();
    bool eof() const { return eof_; }
    QStringList columnNames() const { return columns_; }
    QVariant value(const QString &column) const;
    QVariant value(int column) const;
    // The column of the current row as text (empty when null), read straight
    // from the engine: what value(column).toString() gives for a text
    // field, for readers of many rows.
    QString text(int column) const;
    // The same text as the engine holds it, UTF-8, valid until the cursor
    // moves: a reader that only copies the bytes makes no string of them.
    QByteArrayView utf8(int column) const;
    // Every row of the result, read anew from the first.
    QList<QVariantList> rows();
    int recordCount();

private:
    void compile();
    void readRow();
    void requireOpen() const;

    QString directory_;
    QString sql_;
    QString translated_;
    QuerySource::Values values_;
    std::unique_ptr<QuerySource> source_;
    QStringList columns_;
    bool open_ = false;
    bool eof_ = true;
    int rowIndex_ = -1;
};
