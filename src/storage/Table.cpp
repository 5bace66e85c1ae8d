/*
 * A cursor over one table. It keeps the ordered rowids of the records that pass its filter and
 * range, a position in that list, and a buffer of field values while inserting or editing. open
 * asks the folder's engine for a TableSource, copies its fields, indexes and sort keys, compiles
 * the filter and loads the rowids; close drops all of it. Each load is one SELECT rowid built from
 * the filter, the range and the order fields, where a keyed field sorts by its sort-key column
 * first. Moves go through checkBrowseMode, so a pending insert or edit is posted or cancelled
 * before the position changes.
 */
#include "storage/Table.h"

#include "storage/DbError.h"
#include "storage/DisplayFormat.h"
#include "storage/FieldCodec.h"
#include "storage/FilterExpression.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"
#include "storage/TableSource.h"

#include <algorithm>

Table::Table(QObject *parent)
    : QObject(parent)
{
}

Table::~Table() = default;

void Table::setDirectory(const QString &dir)
{
    if (isOpen())
        fail(QStringLiteral("não é possível mudar o diretório de uma tabela aberta"));
    directory_ = dir;
}

void Table::setTableName(const QString &name)
{
    if (isOpen())
        fail(QStringLiteral("não é possível mudar o nome de uma tabela aberta"));
    // The ".db" suffix is dropped in any case, so "Clientes.DB" and "Clientes" name the same
    // table.
    tableName_ = name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? name.chopped(3) : name;
}

QString Table::filePath() const
{
    // Before open there is no source, so the path comes from folder and name; this keeps fail's
    // messages naming the table even while it is closed.
    return source_ ? source_->displayName() : TableFile::path(directory_, tableName_);
}

void Table::open()
{
    if (isOpen())
        return;
    std::unique_ptr<TableSource> source = StorageEngine::of(directory_).table(directory_, tableName_);
    const TableDef &definition = source->definition();
    sqlName_ = source->sqlName();
    fields_ = definition.fields;
    fieldByName_.clear();
    for (int i = 0; i < fields_.size(); ++i)
        fieldByName_.insert(fields_.at(i).name, i);
    indexes_ = definition.indexes;
    sortKeys_ = definition.sortKeys;
    // source_ must be set before load, which reads through it; the catch below resets it so a
    // failed open leaves the cursor closed.
    source_ = std::move(source);
    try {
        order_.clear();
        // Each name is resolved through fieldName, so an unknown field throws and the order keeps
        // the declared spelling.
        for (const QString &name : indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            order_ << fieldName(name.trimmed());
        if (filtered_ && !filter_.trimmed().isEmpty()) {
            const FilterExpression expression(filter_, fields_, sortKeys_);
            filterSql_ = expression.sql();
            filterValues_ = expression.values();
        }
        state_ = State::Browse;
        load();
    } catch (...) {
        state_ = State::Inactive;
        source_.reset();
        throw;
    }
    // setPosition sets bof_ only on an empty list, so it is set again to mark the start.
    setPosition(rowids_.isEmpty() ? -1 : 0);
    bof_ = true;
    emit rowsReset();
    emit stateChanged();
    if (afterOpen)
        afterOpen(*this);
}

void Table::close()
{
    if (!isOpen())
        return;
    releaseLock();
    source_.reset();
    rowids_.clear();
    dropCache();
    buffer_.clear();
    modified_ = false;
    pos_ = -1;
    eof_ = bof_ = true;
    filterSql_.clear();
    filterValues_.clear();
    rangeSql_.clear();
    rangeValues_.clear();
    state_ = State::Inactive;
    emit rowsReset();
    emit stateChanged();
}

void Table::refresh()
{
    requireOpen();
    checkBrowseMode();
    // Pending changes are settled first. The current record is kept if it is still in the reloaded
    // list; otherwise the cursor stays at the same index, clamped.
    reloadAt(bookmark(), pos_);
}

void Table::requireOpen() const
{
    if (!isOpen())
        fail(QStringLiteral("a tabela não está aberta"));
}

void Table::requireBrowse()
{
    requireOpen();
    checkBrowseMode();
}

// Moving away from a record being changed keeps the change, as the registers
// expect; an untouched insert or edit is simply left.
void Table::checkBrowseMode()
{
    if (state_ == State::Insert || state_ == State::Edit) {
        if (modified_)
            post();
        else
            cancel();
    }
}

void Table::fail(const QString &what) const
{
    // Messages read "<path>: <what>"; every check in this file reports through here.
    throw DbError(QStringLiteral("%1: %2").arg(filePath(), what));
}

void Table::updateIndexDefs()
{
    requireOpen();
    indexes_ = source_->indexes();
}

int Table::fieldIndex(const QString &name) const
{
    // Callers nearly always spell a field as it is declared, and a walk asks
    // for every field of every record, mostly in the order of the file: the
    // field after the last one found (or that one again) costs a comparison,
    // any other exact spelling one hash probe.
    for (const int at : {fieldHint_ + 1, fieldHint_}) {
        if (at >= fields_.size())
            continue;
        const QString &declared = fields_.at(at).name;
        // Equal data pointers mean the strings share one buffer, so the character comparison is
        // skipped.
        if (declared.size() == name.size()
            && (declared.constData() == name.constData() || std::equal(name.cbegin(), name.cend(), declared.cbegin())))
            return fieldHint_ = at;
    }
    if (const auto exact = fieldByName_.constFind(name); exact != fieldByName_.constEnd())
        return fieldHint_ = *exact;
    // A case-insensitive linear scan as the last resort ("NOME" finds "Nome"); this path does not
    // move the hint.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Table::requireField(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        fail(QStringLiteral("campo \"%1\" não existe").arg(name));
    return index;
}

QString Table::fieldName(const QString &name) const
{
    return fields_.at(requireField(name)).name;
}

QStringList Table::orderFields() const
{
    if (!order_.isEmpty())
        return order_;
    for (const IndexDef &index : indexes_)
        if (index.primary)
            return index.fields;
    return {};
}

// A keyed field adds its sort-key column before the column itself: ["Nome"] becomes [sort column
// of Nome, "Nome"].
QStringList Table::sqlOrder(const QStringList &fields) const
{
    QStringList columns;
    for (const QString &field : fields) {
        if (keyed(field))
            columns << SortKey::column(fieldName(field));
        columns << field;
    }
    return columns;
}

// Values follow sqlOrder's layout: a keyed field gets its sort key first, and then the value
// itself. A value toStorage rejects passes through unchanged. The loop stops at the shorter of the
// two lists.
QVariantList Table::sqlValues(const QStringList &fields, const QVariantList &values) const
{
    QVariantList stored;
    for (int i = 0; i < values.size() && i < fields.size(); ++i) {
        const QVariant value = FieldCodec::toStorage(fields_.at(requireField(fields.at(i))), values.at(i)).value_or(values.at(i));
        if (keyed(fields.at(i)))
            stored << (value.isNull() ? QVariant() : QVariant(SortKey::of(value.toString())));
        stored << value;
    }
    return stored;
}

QString Table::viewCondition(QVariantList &values) const
{
    // Filter values come before range values, the same order in which the two conditions are
    // joined.
    values << filterValues_ << rangeValues_;
    return SqlText::conjunction({filterSql_, rangeSql_});
}

void Table::load()
{
    QVariantList values;
    const QString where = viewCondition(values);
    QString sql = QStringLiteral("SELECT rowid FROM ") + sqlName_;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ");
    if (filterSql_.isEmpty()) {
        sql += SqlText::orderBy(sqlOrder(orderFields()));
    } else {
        // A filter tests the records' own fields: walking the order's index
        // would fetch every record at random to test it, where reading the
        // table (or the filter's own index) and sorting what passes reads
        // each page once. "+" keeps SQLite from ordering by the index.
        QStringList columns;
        for (const QString &column : sqlOrder(orderFields()))
            columns << QLatin1Char('+') + SqlText::quote(column);
        // rowid ends the order so that records with equal keys keep a fixed order.
        sql += (columns << QStringLiteral("+rowid")).join(QLatin1String(", "));
    }
    rowids_ = source_->rowids(sql, values);
    // Cached cells belong to the old list and would now point at the wrong rows.
    dropCache();
}

void Table::reloadAt(qint64 rowid, int fallback)
{
    load();
    int pos = rowid >= 0 ? int(rowids_.indexOf(rowid)) : -1;
    if (pos < 0)
        pos = qMin(qMax(fallback, 0), int(rowids_.size()) - 1);
    emit rowsReset();
    setPosition(pos);
}

void Table::setPosition(int pos)
{
    // Clamps the position and sets both eof_ and bof_ only when the list is empty; first and last
    // set one flag afterwards.
    pos_ = rowids_.isEmpty() ? -1 : qBound(0, pos, int(rowids_.size()) - 1);
    eof_ = bof_ = rowids_.isEmpty();
    emit currentChanged(pos_);
}

void Table::first()
{
    requireBrowse();
    setPosition(0);
    bof_ = true;
}

void Table::last()
{
    requireBrowse();
    setPosition(int(rowids_.size()) - 1);
    eof_ = true;
}

void Table::next()
{
    requireBrowse();
    if (pos_ + 1 < rowids_.size()) {
        setPosition(pos_ + 1);
    } else {
        // At the last record the position stays and only eof_ is raised; prior mirrors this with
        // bof_.
        eof_ = true;
    }
}

void Table::prior()
{
    requireBrowse();
    if (pos_ > 0) {
        setPosition(pos_ - 1);
    } else {
        bof_ = true;
    }
}

void Table::moveTo(int row)
{
    requireBrowse();
    if (row != pos_)
        setPosition(row);
}

void Table::setIndexFieldNames(const QString &fields)
{
    QStringList order;
    if (isOpen()) {
        // Names are checked before anything is stored, so a bad name throws and leaves the old
        // order. While the table is closed, the string is kept and resolved at open.
        for (const QString &name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            order << fieldName(name.trimmed());
        checkBrowseMode();
    }
    indexFieldNames_ = fields;
    if (!isOpen())
        return;
    order_ = order;
    // A range belongs to the order it was set on.
    rangeSql_.clear();
    rangeValues_.clear();
    // The current record is kept if it is still listed; otherwise the cursor goes to the first
    // record.
    reloadAt(bookmark(), 0);
}

QVariant Table::value(const QString &field) const
{
    requireOpen();
    return valueOf(requireField(field));
}

QVariant Table::valueOf(int index) const
{
    // During insert or edit, values come from the buffer; otherwise from the cached cell of the
    // current row.
    if (state_ == State::Insert || state_ == State::Edit)
        return buffer_.at(index);
    return cell(pos_, index);
}

void Table::setValue(const QString &field, const QVariant &value)
{
    requireOpen();
    const int index = requireField(field);
    if (state_ != State::Insert && state_ != State::Edit)
        fail(QStringLiteral("a tabela não está em inclusão ou alteração"));
    const FieldDef &def = fields_.at(index);
    const std::optional<QVariant> stored = FieldCodec::toStorage(def, value);
    if (!stored)
        fail(QStringLiteral("\"%1\" não é um valor válido para o campo %2").arg(value.toString(), def.name));
    // The value goes to storage form and back, so the buffer holds values in the same form as
    // those read; a rejected value throws before the buffer changes. dirty_ marks the field as
    // set.
    buffer_[index] = FieldCodec::fromStorage(def.kind, *stored);
    dirty_[index] = true;
    modified_ = true;
}

QString Table::asString(const QString &field) const
{
    requireOpen();
    const int index = requireField(field);
    const QVariant v = valueOf(index);
    const FieldKind kind = fields_.at(index).kind;
    // These kinds get DisplayFormat's default text; any other kind uses QVariant's own conversion.
    if (kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::Timestamp || kind == FieldKind::Number
        || kind == FieldKind::Currency)
        return DisplayFormat::text(v, kind);
    return v.toString();
}

qlonglong Table::asInt(const QString &field) const
{
    return value(field).toLongLong();
}

double Table::asDouble(const QString &field) const
{
    return value(field).toDouble();
}

QDate Table::asDate(const QString &field) const
{
    const QVariant v = value(field);
    // A timestamp field yields its date part.
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

bool Table::asBool(const QString &field) const
{
    return value(field).toBool();
}

void Table::setDisplayFormat(const QString &field, const QString &format)
{
    // Keys are lowercased, so lookups ignore the case of the field name.
    displayFormats_.insert(field.toLower(), format);
}

QString Table::displayFormat(const QString &field) const
{
    return displayFormats_.value(field.toLower());
}

QString Table::displayText(const QString &field) const
{
    const int index = requireField(field);
    return DisplayFormat::text(value(field), fields_.at(index).kind, displayFormat(field));
}

qint64 Table::bookmark() const
{
    return pos_ >= 0 && pos_ < rowids_.size() ? rowids_.at(pos_) : -1;
}

bool Table::gotoBookmark(qint64 bookmark)
{
    requireBrowse();
    int pos = int(rowids_.indexOf(bookmark));
    if (pos < 0) {
        // The list may predate the record (posted through another cursor).
        load();
        emit rowsReset();
        pos = int(rowids_.indexOf(bookmark));
        if (pos < 0) {
            // Re-applies the current position against the reloaded list (clamping it) and
            // announces it before reporting failure.
            setPosition(pos_);
            return false;
        }
    }
    setPosition(pos);
    return true;
}

void Table::flush()
{
    // Only checks that the table is open; nothing else is done here.
    requireOpen();
}

QVariant Table::valueAt(int row, int field) const
{
    requireOpen();
    // Only while editing does the current row show the buffer; in any other state, this row
    // included, the cached cell is returned.
    if (row == pos_ && (state_ == State::Edit))
        return buffer_.value(field);
    return cell(row, field);
}

QString Table::displayTextAt(int row, int field) const
{
    // An out-of-range field gives empty text instead of throwing.
    if (field < 0 || field >= fields_.size())
        return QString();
    return DisplayFormat::text(valueAt(row, field), fields_.at(field).kind, displayFormat(fields_.at(field).name));
}
