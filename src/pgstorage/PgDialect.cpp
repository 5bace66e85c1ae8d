#include "pgstorage/PgDialect.h"

#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "storage/DbError.h"
#include "storage/SqlText.h"

#include <QDir>
#include <QRegularExpression>

PgDialect::PgDialect(const QString &sql, const QString &root, const QString &folder, Definitions definitions, const QString &base)
    : SqlStatement(sql), root_(root), base_(base), folder_(folder), definitions_(std::move(definitions))
{
    translate();
}

PgDialect::PgDialect(const QString &sql, const QString &root, const QString &folder, PgConnection &db, const QString &base)
    : PgDialect(sql, root, folder, [&db](const QString &f, const QString &t) { return PgSchema::definition(db, f, t); }, base)
{
}

QString PgDialect::table(const QString &reference)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    QString ref = reference;
    ref.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = int(ref.lastIndexOf(QLatin1Char('/')));
    QString folder = folder_;
    if (slash >= 0) {
        const QString dir = ref.left(slash);
        if (dir.startsWith(QLatin1Char('/')) || drive.match(dir).hasMatch()) {
            const QString below = root_.isEmpty() ? QStringLiteral("..") : QDir(root_).relativeFilePath(dir);
            if (below.startsWith(QLatin1String("..")) || drive.match(below).hasMatch())
                throw DbError(QStringLiteral("Tabela fora da raiz de dados: %1\nSQL:\n%2").arg(reference, original()));
            folder = base_.isEmpty() ? below : (below == QLatin1String(".") ? base_ : base_ + QLatin1Char('/') + below);
        } else {
            folder = QDir::cleanPath(folder_ + QLatin1Char('/') + dir);
        }
    }
    const QString name = slash < 0 ? ref : ref.mid(slash + 1);
    QString qualified;
    try {
        qualified = PgNames::qualified(folder, name);
        if (!seen_.contains(qualified)) {
            addDefinition(definitions_(folder, PgNames::table(name)));
            seen_ << qualified;
        }
    } catch (const DbError &error) {
        throw DbError(error.message() + QStringLiteral("\nSQL:\n") + original());
    }
    return qualified;
}

QString PgDialect::parameter(const QString &name)
{
    int number = 0;
    while (number < parameters_.size() && parameters_.at(number).compare(name, Qt::CaseInsensitive) != 0)
        ++number;
    if (number == parameters_.size())
        parameters_ << name;
    return QStringLiteral("$%1").arg(number + 1);
}

QString PgDialect::logical(bool value) const
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString PgDialect::extractStart(const QString &part) const
{
    return QStringLiteral("CAST(EXTRACT(%1 FROM ").arg(part);
}

QString PgDialect::quotedColumn(const QString &name) const
{
    return SqlText::quote(PgNames::column(name));
}

QString PgDialect::nullsOrder(bool descending) const
{
    return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
}

// The same order as the key itself (a NULL key is a NULL text, which the
// text's own term that follows puts first among the empty keys), but no match
// for the name indexes: a whole register read in name order is then sorted
// in one pass rather than fetched row by row in the index's order, which
// the planner takes for cheaper and which is several times slower.
QString PgDialect::keyTerm(const QString &column) const
{
    return QStringLiteral("coalesce(%1, '')").arg(column);
}
