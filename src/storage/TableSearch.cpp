// Table: finding records (locate, nearest key) and narrowing the view
// (filter expression, key range).

#include "storage/Table.h"

#include "storage/DbError.h"
#include "storage/DisplayFormat.h"
#include "storage/FieldCodec.h"
#include "storage/FilterExpression.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableSource.h"

namespace {

QString likePattern(const QString &text, bool partial)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return partial ? escaped + QLatin1Char('%') : escaped;
}

} // namespace

// Joins the view's condition with one condition per field, asks for the first matching rowid in
// the current order and moves there through gotoBookmark. Fields are split on ';' and must pair
// one to one with values. Returns false when nothing matches.
bool Table::locate(const QString &fields, const QVariantList &values, LocateOptions options)
{
    requireBrowse();
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != values.size())
        fail(QStringLiteral("localização com %1 campos e %2 valores").arg(names.size()).arg(values.size()));
    QVariantList bound;
    // viewCondition adds its values to bound first, matching the place its condition takes at the
    // head of conditions.
    QStringList conditions{viewCondition(bound)};
    for (int i = 0; i < names.size(); ++i) {
        const FieldDef &field = fields_.at(requireField(names.at(i).trimmed()));
        const QString column = SqlText::quote(field.name);
        const std::optional<QVariant> stored = FieldCodec::toStorage(field, values.at(i));
        if (!stored)
            return false; // a value the field cannot hold matches nothing
        // A null value is matched with IS NULL, because = ? with a null never matches a row in
        // SQL.
        if (stored->isNull()) {
            conditions << column + QLatin1String(" IS NULL");
            continue;
        }
        const bool text = field.kind == FieldKind::Text || field.kind == FieldKind::Memo;
        // When caseInsensitive is set, the key condition alone decides the field and the loop
        // moves on. Otherwise the column condition below is added too, so the text must also match
        // exactly in case and accents.
        if (text && keyed(field.name)) {
            // Through the key, which the index on the field leads with: blind
            // to accents and case, and a seek. A text that begins with (or
            // is) the value has a key that begins with (or is) its key.
            const QString key = SqlText::quote(SortKey::column(field.name));
            const QString typed = SortKey::of(stored->toString());
            // For example, a typed key of 2 characters gives key >= ? AND substr(key, 1, 2) = ?,
            // with the key bound twice.
            if (options.partialKey) {
                conditions << QStringLiteral("%1 >= ? AND substr(%1, 1, %2) = ?").arg(key).arg(typed.size());
                bound << typed << typed;
            } else {
                conditions << key + QLatin1String(" = ?");
                bound << typed;
            }
            if (options.caseInsensitive)
                continue;
        }
        // LIKE here is blind to ASCII case only, as the source's statements are.
        if (text && options.caseInsensitive) {
            conditions << column + QLatin1String(" LIKE ? ESCAPE '\\'");
            bound << likePattern(stored->toString(), options.partialKey);
        } else if (text && options.partialKey) {
            // The lower bound lets SQLite seek in an index on the field.
            conditions << QStringLiteral("%1 >= ? AND substr(%1, 1, %2) = ?").arg(column).arg(stored->toString().size());
            // The same value fills both ? marks: the lower bound and the prefix test.
            bound << *stored << *stored;
        } else {
            conditions << column + QLatin1String(" = ?");
            bound << *stored;
        }
    }
    // Ordering by the cursor's current order makes LIMIT 1 give the first matching record as the
    // cursor shows them.
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT 1")
                            .arg(sqlName_, SqlText::conjunction(conditions), SqlText::orderBy(sqlOrder(orderFields())));
    const QVariant found = source_->scalar(sql, bound);
    if (found.isNull())
        return false;
    return gotoBookmark(found.toLongLong());
}

// Compares values with the leading fields of the current order, which may be fewer than the fields
// but not more. Moves to the first record at or after them in that order. When none is found, or
// it cannot be reached, the cursor goes to the last record.
void Table::findNearest(const QVariantList &values)
{
    requireBrowse();
    const QStringList order = orderFields();
    if (values.size() > order.size())
        fail(QStringLiteral("busca com mais valores que campos do índice"));
    const QVariantList keys = sqlValues(order, values);
    QVariantList bound;
    const QString view = viewCondition(bound);
    const QStringList columns = sqlOrder(order);
    const QString key = SqlText::compareKey(columns, keys, QStringLiteral(">="), bound);
    QString sql = QStringLiteral("SELECT rowid FROM ") + sqlName_;
    // With neither a view condition nor a key condition, the statement has no WHERE at all.
    if (const QString where = SqlText::conjunction({view, key}); !where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + SqlText::orderBy(columns) + QStringLiteral(" LIMIT 1");
    const QVariant found = source_->scalar(sql, bound);
    if (found.isNull() || !gotoBookmark(found.toLongLong()))
        last();
}

// The expression is parsed and applied only while the table is open and filtered. Otherwise it is
// only kept, and setFiltered(true) parses it later. Parsing and checkBrowseMode come before any
// member changes, so if either throws the old filter stays.
void Table::setFilter(const QString &expression)
{
    if (isOpen() && filtered_) {
        const FilterExpression parsed(expression, fields_, sortKeys_);
        checkBrowseMode();
        filter_ = expression;
        filterSql_ = parsed.sql();
        filterValues_ = parsed.values();
        reloadAt(bookmark(), 0);
        return;
    }
    filter_ = expression;
}

// On a closed table this only records the flag. On an open one, turning the filter on parses the
// kept expression, and turning it off drops its SQL and values. Either way the view then reloads
// at the current record.
void Table::setFiltered(bool on)
{
    if (!isOpen()) {
        filtered_ = on;
        return;
    }
    if (on == filtered_)
        return;
    if (on) {
        const FilterExpression parsed(filter_, fields_, sortKeys_);
        checkBrowseMode();
        filterSql_ = parsed.sql();
        filterValues_ = parsed.values();
    } else {
        checkBrowseMode();
        filterSql_.clear();
        filterValues_.clear();
    }
    filtered_ = on;
    reloadAt(bookmark(), 0);
}

// start and end may give fewer values than the order has fields, and bound a prefix of it. bound
// gets the low key's values, then the high key's, in the order the two conditions are joined.
void Table::setRange(const QVariantList &start, const QVariantList &end)
{
    requireBrowse();
    const QStringList order = orderFields();
    if (order.isEmpty() || start.size() > order.size() || end.size() > order.size())
        fail(QStringLiteral("intervalo sem índice correspondente"));
    const QStringList columns = sqlOrder(order);
    QVariantList bound;
    const QString low = SqlText::compareKey(columns, sqlValues(order, start), QStringLiteral(">="), bound);
    const QString high = SqlText::compareKey(columns, sqlValues(order, end), QStringLiteral("<="), bound);
    rangeSql_ = SqlText::conjunction({low, high});
    rangeValues_ = bound;
    reloadAt(-1, 0);
}

void Table::cancelRange()
{
    requireBrowse();
    // Without a range there is nothing to reload.
    if (rangeSql_.isEmpty())
        return;
    rangeSql_.clear();
    rangeValues_.clear();
    reloadAt(bookmark(), 0);
}
