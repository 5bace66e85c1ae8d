#pragma once

#include "storage/TableDef.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// What Query asks of the engine of its folder: one statement of the local
// dialect compiled for that folder (StorageEngine::query), run with the
// values bound by name, its rows read forward without the result ever held
// whole. Every failure throws DbError ending in "\nSQL:\n" and the statement
// as written, for the SQL error log.
class QuerySource
{
public:
    // The bound values by parameter name in small letters, without the ":".
    using Values = QHash<QString, QVariant>;

    virtual ~QuerySource() = default;

    // The statement as the engine runs it.
    virtual QString translated() const = 0;

    // Runs the select anew with values and stands before its first row.
    virtual void start(const Values &values) = 0;
    // Moves to the next row; false after the last.
    virtual bool step() = 0;
    // The result's columns, the hidden ones (sort keys, the row identity of a
    // "*") left out; valid once started.
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // The value of the current row in the program's form for the field the
    // column comes from (QDate, double, bool...); an expression's value as
    // the files engine gives it (a whole number, a double, a text).
    virtual QVariant value(int column) const = 0;
    // The value's text as UTF-8, empty when null, valid until the row moves.
    virtual QByteArrayView utf8(int column) const = 0;

    // Runs an update, insert or delete; returns the rows it changed.
    virtual int execute(const Values &values) = 0;
    // The rows the select gives.
    virtual int count(const Values &values) = 0;

protected:
    // The value of each of parameters, in their order; throws DbError naming
    // a parameter without one.
    static QVariantList valuesOf(const QStringList &parameters, const Values &values, const QString &sql);
    // Throws DbError with message and the statement as written.
    [[noreturn]] static void fail(const QString &message, const QString &sql);
};
