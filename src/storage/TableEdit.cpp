// Table: the edit states (insert, edit, post, cancel, delete) and where a
// written record stands in the order afterwards.

#include "storage/Table.h"

#include "storage/DbError.h"
#include "storage/DisplayFormat.h"
#include "storage/FieldCodec.h"
#include "storage/FilterExpression.h"
#include "storage/RecordLockedError.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableSource.h"

namespace {

QVariant keyOf(const QVariant &stored)
{
    // Computes the sort key from the stored form of a text. post writes it beside the text, and
    // orderedPosition compares by it; a null stays null.
    return stored.isNull() ? QVariant() : QVariant(SortKey::of(stored.toString()));
}

} // namespace

void Table::setState(State state)
{
    state_ = state;
    emit stateChanged();
}

// Both append and insert lead here, so where a new record lands is decided only when it is posted,
// by place. The buffer starts with every field null and none marked dirty. When beforeInsert
// returns false, the cursor stays in Browse.
void Table::beginInsert()
{
    requireBrowse();
    if (beforeInsert && !beforeInsert(*this))
        return;
    buffer_ = QVariantList(fields_.size());
    dirty_ = QVector<bool>(fields_.size(), false);
    modified_ = false;
    setState(State::Insert);
    if (afterInsert)
        afterInsert(*this);
}

void Table::append()
{
    beginInsert();
}

void Table::insert()
{
    beginInsert();
}

// Locks the current record by its rowid through the source and remembers that rowid in
// lockedRowid_. post writes to that rowid and releaseLock frees it. Throws RecordLockedError when
// another holder has the lock.
void Table::lockCurrent()
{
    const qint64 rowid = bookmark();
    if (rowid < 0)
        fail(QStringLiteral("não há registro atual"));
    if (!source_->tryLock(rowid))
        throw RecordLockedError(QStringLiteral("Registro travado por outro usuário.\nTabela: %1").arg(filePath()));
    lockedRowid_ = rowid;
}

void Table::releaseLock()
{
    if (source_ && lockedRowid_ >= 0)
        source_->unlock(lockedRowid_);
    lockedRowid_ = -1;
}

void Table::edit()
{
    requireBrowse();
    if (rowids_.isEmpty())
        fail(QStringLiteral("não há registro para alterar"));
    if (beforeEdit && !beforeEdit(*this))
        return;
    QVariantList fresh;
    try {
        // The lock is taken before the read, so the buffer holds the record as no other editor can
        // change it any more.
        lockCurrent();
        // The record as it is now on disk, not as this cursor last read it.
        fresh = fetchRow(bookmark());
        if (fresh.isEmpty()) {
            releaseLock();
            // fail throws, so the catch below runs afterCancel and passes the error on.
            fail(QStringLiteral("o registro foi excluído por outro usuário"));
        }
    } catch (...) {
        // The edit never began: what the before-event took (a semaphore
        // lock, say) is given back as for a cancelled edit.
        if (afterCancel)
            afterCancel(*this);
        throw;
    }
    buffer_ = fresh;
    dirty_ = QVector<bool>(fields_.size(), false);
    modified_ = false;
    setState(State::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void Table::post()
{
    requireOpen();
    if (state_ != State::Insert && state_ != State::Edit)
        return;
    if (beforePost && !beforePost(*this))
        return;
    QStringList columns;
    QStringList marks;
    QVariantList values;
    // reorders tells place whether the record's position must be worked out again. With a filter
    // or range set, an edited record may leave the view.
    bool reorders = !filterSql_.isEmpty() || !rangeSql_.isEmpty();
    const QStringList order = orderFields();
    qint64 rowid = -1;
    if (state_ == State::Insert) {
        bool numbering = false;
        for (int i = 0; i < fields_.size(); ++i) {
            const FieldDef &field = fields_.at(i);
            columns << SqlText::quote(field.name);
            // A null AutoInc field is numbered inside the INSERT itself: when the column's largest
            // value is 41, the record gets 42. The numbering flag is passed on to the source.
            if (field.kind == FieldKind::AutoInc && buffer_.at(i).isNull()) {
                marks << QStringLiteral("(SELECT ifnull(max(%1), 0) + 1 FROM %2)").arg(columns.last(), sqlName_);
                numbering = true;
            } else {
                marks << QStringLiteral("?");
                values << FieldCodec::toStorage(field, buffer_.at(i)).value_or(QVariant());
            }
            if (keyed(field.name)) {
                columns << SqlText::quote(SortKey::column(field.name));
                marks << QStringLiteral("?");
                // values.last() is the text just converted for storage, so the key is taken from
                // exactly what is stored.
                values << keyOf(values.last());
            }
        }
        rowid = source_->insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(sqlName_, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                                values, numbering);
        // An insert always repositions, since the new rowid is not in the list yet.
        reorders = true;
    } else {
        rowid = lockedRowid_;
        for (int i = 0; i < fields_.size(); ++i) {
            // An edit writes only the fields setValue marked dirty, plus their key columns.
            if (!dirty_.at(i))
                continue;
            columns << SqlText::quote(fields_.at(i).name) + QLatin1String(" = ?");
            values << FieldCodec::toStorage(fields_.at(i), buffer_.at(i)).value_or(QVariant());
            if (keyed(fields_.at(i).name)) {
                columns << SqlText::quote(SortKey::column(fields_.at(i).name)) + QLatin1String(" = ?");
                values << keyOf(values.last());
            }
            // Changing a field the cursor orders by can move the record.
            reorders = reorders || order.contains(fields_.at(i).name, Qt::CaseInsensitive);
        }
        if (!columns.isEmpty()) {
            values << rowid;
            // No row changed means another process deleted the record after it was locked.
            if (source_->change(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(sqlName_, columns.join(QLatin1String(", "))), values)
                == 0)
                fail(QStringLiteral("o registro foi excluído por outro usuário"));
        }
        releaseLock();
    }
    buffer_.clear();
    modified_ = false;
    setState(State::Browse);
    // Called only after the state is Browse again, so the handlers of the signals place emits see
    // a finished post.
    place(rowid, reorders);
    if (afterPost)
        afterPost(*this);
}

namespace {

// SQLite's order of stored values, on the program's form of them: empty
// first, then numbers, then text compared by character codes.
int compareValues(const QVariant &a, const QVariant &b)
{
    // Null equals null and sorts before everything else. Integers, doubles and bools rank 0, byte
    // arrays rank 2, and everything else ranks 1 as text. Two LongLongs compare exactly; any other
    // pair of numbers compares as doubles.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const auto rank = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
        case QMetaType::Bool: return 0;
        case QMetaType::QByteArray: return 2;
        default: return 1;
        }
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (rank(a) == 0) {
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() < b.toLongLong() ? -1 : (a.toLongLong() > b.toLongLong() ? 1 : 0);
        return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    }
    if (rank(a) == 2)
        return a.toByteArray().compare(b.toByteArray());
    // Dates, times and timestamps are written out in fixed patterns and then compared by UTF-16
    // code units, like any other text.
    const auto text = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
        case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
        case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        default: return v.toString();
        }
    };
    const QString left = text(a);
    const QString right = text(b);
    return left.compare(right);
}

} // namespace

bool Table::inView(qint64 rowid) const
{
    QVariantList values;
    const QString where = viewCondition(values);
    // With no filter or range, every record is in view, and no query is needed.
    if (where.isEmpty())
        return true;
    values << rowid;
    return !source_->scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND rowid = ?").arg(sqlName_, where), values).isNull();
}

// Where a record belongs in the ordered list, found by bisection over the
// records' keys, so posting into a large table does not read the list again.
int Table::orderedPosition(qint64 rowid) const
{
    // Each order field is paired with whether it is compared by its sort key first, matching the
    // key-then-text order of the stored indexes.
    QList<std::pair<int, bool>> keyFields; // field, by its sort key first
    for (const QString &name : orderFields())
        keyFields.append({requireField(name), keyed(name)});
    const QVariantList record = fetchRow(rowid);
    // One record a probe: the page cache was dropped with the write, and a
    // whole page a probe would cost a page of reads for each of them.
    auto before = [&](int pos) {
        const QVariantList other = fetchRow(rowids_.at(pos));
        // A record deleted meanwhile reads as empty and is ordered only by its rowid.
        if (other.isEmpty())
            return rowids_.at(pos) < rowid;
        for (const auto &[field, byKey] : keyFields) {
            int c = byKey ? compareValues(keyOf(other.at(field)), keyOf(record.value(field))) : 0;
            if (c == 0)
                c = compareValues(other.at(field), record.value(field));
            if (c != 0)
                return c < 0;
        }
        // Records with equal fields are ordered by rowid.
        return rowids_.at(pos) < rowid;
    };
    int low = 0;
    int high = int(rowids_.size());
    // The search returns the first position whose record does not come before this one. Over 1000
    // rowids it takes about 10 probes.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (before(mid))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void Table::place(qint64 rowid, bool moved)
{
    dropCache();
    // Nothing that orders or filters the record changed, so the list stays as it is and only its
    // contents are shown again.
    if (!moved) {
        emit rowsReset();
        emit currentChanged(pos_);
        return;
    }
    // The record is taken out first, so orderedPosition searches a list without it. The current
    // position is checked first, to avoid a scan of the whole list.
    const int old = pos_ >= 0 && pos_ < rowids_.size() && rowids_.at(pos_) == rowid ? pos_ : int(rowids_.indexOf(rowid));
    if (old >= 0)
        rowids_.removeAt(old);
    // A record that left the view is not put back in, and the cursor stays on the same index,
    // which now holds a neighbour.
    int pos = pos_;
    if (inView(rowid)) {
        pos = orderedPosition(rowid);
        rowids_.insert(pos, rowid);
        dropCache();
    }
    emit rowsReset();
    setPosition(pos);
}

void Table::cancel()
{
    requireOpen();
    if (state_ != State::Insert && state_ != State::Edit)
        return;
    if (beforeCancel && !beforeCancel(*this))
        return;
    // Cancelling an insert only discards the buffer: no row was written and the list is unchanged.
    releaseLock();
    buffer_.clear();
    modified_ = false;
    setState(State::Browse);
    emit currentChanged(pos_);
    if (afterCancel)
        afterCancel(*this);
}

void Table::remove()
{
    requireBrowse();
    if (rowids_.isEmpty())
        fail(QStringLiteral("não há registro para excluir"));
    if (beforeDelete && !beforeDelete(*this))
        return;
    const qint64 rowid = bookmark();
    // The record is locked before the delete, so a record that another user is editing cannot be
    // removed.
    try {
        lockCurrent();
    } catch (...) {
        if (afterCancel)
            afterCancel(*this);
        throw;
    }
    try {
        source_->change(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(sqlName_), {rowid});
    } catch (...) {
        releaseLock();
        if (afterCancel)
            afterCancel(*this);
        throw;
    }
    releaseLock();
    // The deleted rowid is removed from the list in place without reading it again, and the
    // unchanged index is passed to setPosition.
    rowids_.removeAt(pos_);
    dropCache();
    emit rowsReset();
    setPosition(pos_);
    if (afterDelete)
        afterDelete(*this);
}
