/*
 * Gathers appended rows per table and column list and chooses how they reach the server. Each add
 * keeps its row as values until a target has eight, then turns them into COPY text. The first
 * target to get there opens a COPY and streams its text in 64 KB pieces. The other targets keep
 * their text until everything held reaches 8 MB, then all of it is sent. send closes the open COPY
 * and sends each target it concerns, as INSERTs or as one short COPY; drop cancels and forgets
 * everything.
 */
#include "pgstorage/PgAppender.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgSql.h"
#include "pgstorage/PgValue.h"

#include <algorithm>

namespace {

// Fewer rows than this go as INSERTs.
constexpr qsizetype kCopyFrom = 8;
// A piece of an open COPY.
constexpr qsizetype kPiece = 64 * 1024;
// What the tables not streaming may hold before everything is sent.
constexpr qsizetype kHeld = 8 * 1024 * 1024;

} // namespace

// Fields are tab-separated and rows end in a newline. few is cleared so the same rows are never
// encoded twice.
void PgAppender::encodeFew(Target &t)
{
    for (const QVariantList &row : std::as_const(t.few)) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i)
                t.lines += '\t';
            t.lines += PgValue::toCopy(row.at(i));
        }
        t.lines += '\n';
    }
    t.few.clear();
}

void PgAppender::add(const QString &table, const QStringList &columns, const QVariantList &values)
{
    // A target is the table together with its exact column list, so the same table written with
    // other columns gets its own target.
    auto it = std::find_if(targets_.begin(), targets_.end(), [&](const Target &t) { return t.table == table && t.columns == columns; });
    if (it == targets_.end()) {
        Target t{table, columns, {}, {}, {}};
        for (const QString &c : columns)
            t.serverColumns << c.toLower();
        it = targets_.insert(targets_.end(), t);
    }
    it->few << values;
    // Rows collect as values in batches: rows 1 to 7 wait, the 8th encodes all eight and empties
    // few, and the next seven wait again.
    if (it->few.size() < kCopyFrom)
        return;
    encodeFew(*it);
    // streaming_ keeps an index, not an iterator.
    const qsizetype at = it - targets_.begin();
    try {
        if (streaming_ < 0) {
            db_.copyBegin(it->table, it->serverColumns);
            streaming_ = at;
        }
        if (streaming_ == at) {
            // Text under 64 KB stays in lines until a later add or a send.
            if (it->lines.size() >= kPiece)
                db_.copyPut(std::exchange(it->lines, {}));
            return;
        }
    } catch (...) {
        // After a failure everything held is dropped, so no COPY stays half open.
        drop();
        throw;
    }
    qsizetype held = 0;
    for (const Target &t : std::as_const(targets_))
        held += t.lines.size();
    if (held >= kHeld)
        send();
}

void PgAppender::send(const QString &statement)
{
    try {
        sendInsideTry(statement);
    } catch (...) {
        drop();
        throw;
    }
}

void PgAppender::sendInsideTry(const QString &statement)
{
    if (streaming_ >= 0) {
        Target &t = targets_[streaming_];
        encodeFew(t);
        if (!t.lines.isEmpty())
            db_.copyPut(std::exchange(t.lines, {}));
        streaming_ = -1;
        db_.copyEnd();
    }
    for (Target &t : targets_) {
        // A null statement sends every target. Otherwise only targets whose table name appears in
        // the statement's text are sent.
        if ((t.few.isEmpty() && t.lines.isEmpty()) || (!statement.isNull() && !statement.contains(t.table)))
            continue;
        // Empty lines means the target never reached eight rows, so each row goes as its own
        // INSERT.
        if (t.lines.isEmpty()) {
            const QString insert = PgSql::fromSqlite(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                         .arg(t.table, t.columns.join(QLatin1String(", ")),
                                                              QStringList(t.columns.size(), QStringLiteral("?")).join(QLatin1String(", "))));
            for (const QVariantList &row : std::exchange(t.few, {}))
                db_.exec(insert, row);
            continue;
        }
        encodeFew(t);
        db_.copyBegin(t.table, t.serverColumns);
        // streaming_ is set while the put runs, so that if it throws, drop() cancels this COPY.
        streaming_ = &t - targets_.data();
        db_.copyPut(std::exchange(t.lines, {}));
        streaming_ = -1;
        db_.copyEnd();
    }
}

void PgAppender::drop() noexcept
{
    if (streaming_ >= 0)
        db_.copyCancel();
    streaming_ = -1;
    targets_.clear();
}
