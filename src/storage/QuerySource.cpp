/*
 * Helpers every engine's QuerySource shares: valuesOf lines up the bound values in the statement's
 * parameter order, and fail ends each error with the statement.
 */
#include "storage/QuerySource.h"

#include "storage/DbError.h"

QVariantList QuerySource::valuesOf(const QStringList &parameters, const Values &values, const QString &sql)
{
    QVariantList list;
    list.reserve(parameters.size());
    for (const QString &name : parameters) {
        // Lowered to match the keys bindValue stores.
        const auto found = values.constFind(name.toLower());
        if (found == values.constEnd())
            fail(QStringLiteral("Parâmetro sem valor: %1").arg(name), sql);
        list << *found;
    }
    return list;
}

void QuerySource::fail(const QString &message, const QString &sql)
{
    throw DbError(message + QStringLiteral("\nSQL:\n") + sql);
}
