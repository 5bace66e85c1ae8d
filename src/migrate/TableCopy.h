#pragma once

#include "storage/FileColumns.h"
#include "storage/TableDef.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <memory>

class TableSession;

struct sqlite3;
struct sqlite3_stmt;

// Writes an old table's records into the program's table file, inside one
// transaction on a file nobody else sees yet (the installation being built);
// on a server installation into its table, inside the build's transaction
// (a savepoint of it, so a table given up leaves nothing).
// Fields are matched by name without case; each value goes through the
// file's stored form (FileColumns, the cursor's rule) and the sort keys are
// written with their texts, as every program write does. A record a field
// cannot hold, or whose key the table already has, is refused with its
// reason; the others are kept.
class TableCopy
{
public:
    // Throws DbError when the file cannot be opened for writing.
    TableCopy(const QString &filePath, const QStringList &oldFields);
    ~TableCopy();
    TableCopy(const TableCopy &) = delete;
    TableCopy &operator=(const TableCopy &) = delete;

    // A value every record gets in field, whatever the old one held.
    void setFixed(const QString &field, const QVariant &value);
    // The old fields the file has no column for.
    QStringList skippedFields() const { return skipped_; }
    // One record: values parallel to the old fields. false when refused
    // (reason filled). Throws DbError when the file cannot be written.
    bool add(const QVariantList &values, QString *reason);
    // Commits, and syncs the file.
    void finish();

private:
    void prepare();
    // The values of one record in the statement's order (keys after the
    // fields); false when a field cannot hold its value (reason filled).
    bool parameters(const QVariantList &values, QVariantList *out, QString *reason) const;
    bool addOnServer(const QVariantList &parameters, QString *reason);
    // The unique index (of uniques_) a new row's values take again, or -1; registers them when none.
    int takenIndex(const QVariantList &parameters);
    void flush();
    void exec(const char *sql);
    [[noreturn]] void fail(const QString &what);
    QString refusalOf(int rc) const;
    QString refusal(const QStringList &fields) const;

    QString path_;
    FileColumns columns_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    struct Target
    {
        FieldDef column;
        int from = -1; // old field, -1 when fixed
        QVariant fixed;
        int keyParameter = 0; // bound place of its sort key, 0 when it keeps none
    };
    QList<Target> targets_;
    QStringList skipped_;
    QStringList primary_; // the primary key's fields, lower case
    TableDef definition_;
    std::unique_ptr<TableSession> session_; // the server's table, or none for a file
    // On the server the rows go by COPY, a batch at a time, and the unique
    // indexes are kept here: the values each has taken.
    QList<std::pair<IndexDef, QList<int>>> uniques_; // index, its fields' places in a row
    QList<QSet<QString>> taken_;
    QStringList copyColumns_;
    QList<QVariantList> pending_;
    bool prepared_ = false;
};
