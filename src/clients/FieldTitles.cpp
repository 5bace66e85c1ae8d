/*
 * Reads and writes the one row of a company's TbTit through a TableSession on that table alone.
 * open claims the row for the session's operator by writing its code to ass_opr, save writes the
 * titles and marks while clearing that stamp, and release clears it if it is still the operator's
 * own. open and save hold the process semaphore on TbTit through Semaphore and do their reading
 * and writing in one transaction through inWrite. Columns the file lacks are skipped in every read
 * and write, and save compares against the Titles the caller loaded, refusing when the row was
 * claimed or changed since.
 */
#include "clients/FieldTitles.h"

#include "core/RecordLocking.h"
#include "core/Session.h"
#include "storage/DbError.h"
#include "storage/TableSession.h"

namespace FieldTitles {

namespace {

const QString kTit = QStringLiteral("TbTit");

// The titles of sibling programs, listed by textFields after C01_Tit..C10_Tit in this order.
const char *const kSibling[] = {"Vlc_tit", "p01_tit", "p02_tit", "p03_tit", "p04_tit", "p05_tit", "oe1_tit",
                                "oe2_tit", "oe3_tit", "oe4_tit", "oe5_tit", "os1_tit", "os2_tit", "os3_tit",
                                "os4_tit", "os5_tit", "oi1_tit", "oi2_tit"};

// Index 0 gives M01_Tit and any other index M02_Tit; the callers pass only 0 and 1.
QString mark(int i) { return i == 0 ? QStringLiteral("M01_Tit") : QStringLiteral("M02_Tit"); }

const QString kStamp = QStringLiteral("ass_opr");

// Takes the RecordLocking lock on TbTit for its scope and gives it back on destruction only when
// it was granted; a refusal shows through operator bool.
class Semaphore
{
public:
    Semaphore() : held_(RecordLocking::lock({kTit})) {}
    ~Semaphore()
    {
        if (held_)
            RecordLocking::unlock({kTit});
    }
    explicit operator bool() const { return held_; }

private:
    bool held_;
};

} // namespace

QStringList textFields()
{
    QStringList names;
    // The field number is padded to two digits: 1 gives C01_Tit and 10 gives C10_Tit.
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("C%1_Tit").arg(i, 2, 10, QLatin1Char('0'));
    for (const char *name : kSibling)
        names << QString::fromLatin1(name);
    return names;
}

QString Titles::title(int field) const
{
    return text.value(QStringLiteral("C%1_Tit").arg(field, 2, 10, QLatin1Char('0'))).toString();
}

// Example: 7 gives 7, while 0, 11 or -3 give 0.
int filterNumber(qlonglong stored) { return stored >= 1 && stored <= 10 ? int(stored) : 0; }

namespace {

// The first row as the session sees it; rowid -1 without one.
Titles firstRow(TableSession &db, qint64 *rowid)
{
    const FileColumns &file = db.columns();
    QStringList names;
    QStringList columns{QStringLiteral("rowid")};
    // Only columns the file has are selected, rowid first, so rows[0][i + 1] belongs to names[i];
    // an absent mark or stamp then reads as an empty value, which gives 0.
    for (const QString &name : textFields() + QStringList{mark(0), mark(1), kStamp})
        if (file.has(name)) {
            names << name;
            columns << file.col(name);
        }
    const QList<QVariantList> rows =
        db.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid LIMIT 1").arg(columns.join(QLatin1String(", ")), file.sql));
    Titles t;
    *rowid = -1;
    if (rows.isEmpty())
        return t;
    t.exists = true;
    *rowid = rows[0][0].toLongLong();
    QVariantMap row;
    for (qsizetype i = 0; i < names.size(); ++i)
        row.insert(names.at(i), rows[0][i + 1]);
    for (const QString &name : textFields())
        if (file.has(name))
            t.text.insert(name, row.value(name).toString());
    for (int i = 0; i < 2; ++i)
        t.filter[i] = filterNumber(row.value(mark(i)).toLongLong());
    t.stamp = row.value(kStamp).toInt();
    return t;
}

std::unique_ptr<TableSession> session(const QString &companyDir, TableSession::Access access)
{
    return TableSession::open(companyDir, {kTit}, access);
}

// body inside one write transaction on the table: all of it or nothing.
template<typename Body>
auto inWrite(TableSession &db, Body body)
{
    // The result is returned only after the commit; an exception in body rolls back and is thrown
    // again, so a failure leaves the table as it was.
    db.beginWrite();
    try {
        auto result = body();
        db.commit();
        return result;
    } catch (...) {
        db.rollback();
        throw;
    }
}

int ownCode() { return Session::values().OperatorCode; }

} // namespace

bool Titles::sameContent(const Titles &other) const
{
    // The stamp is left out, so a claim taken or given back between load and save does not count
    // as a change.
    return exists == other.exists && text == other.text && filter[0] == other.filter[0] && filter[1] == other.filter[1];
}

Titles read(const QString &companyDir)
{
    const auto db = session(companyDir, TableSession::Access::Read);
    qint64 rowid;
    return firstRow(*db, &rowid);
}

Titles open(const QString &companyDir, bool takeOver)
{
    const auto db = session(companyDir, TableSession::Access::Write);
    const Semaphore held;
    // Without the semaphore, or in a table with no ass_opr column, the row is read in a separate
    // read session and nothing is claimed.
    if (!held || !db->columns().has(kStamp))
        return read(companyDir);
    return inWrite(*db, [&] {
        qint64 rowid;
        Titles t = firstRow(*db, &rowid);
        // Another operator's claim stays: that window is told at its save,
        // and this one at its own if the other saves first.
        if (t.exists && t.stamp != ownCode() && (t.stamp == 0 || takeOver)) {
            db->update(kTit, {{kStamp, ownCode()}}, rowid);
            t.stamp = ownCode();
        }
        return t;
    });
}

void release(const QString &companyDir)
{
    const auto db = session(companyDir, TableSession::Access::Write);
    const FileColumns &file = db->columns();
    // With no stamp column, or an operator code of 0, there is no claim to give back.
    if (!file.has(kStamp) || ownCode() == 0)
        return;
    // One statement: a claim another operator took meanwhile is left alone.
    inWrite(*db, [&] { return db->run(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 = ?").arg(file.sql, file.col(kStamp)), {ownCode()}); });
}

Saved save(const QString &companyDir, const Titles &titles, const Titles &loaded, Titles *now)
{
    const auto db = session(companyDir, TableSession::Access::Write);
    const FileColumns &file = db->columns();
    const Semaphore held;
    if (!held)
        return Saved::Busy;
    TableSession::Values values;
    const auto add = [&](const QString &name, const QVariant &value) {
        if (file.has(name))
            values.append({name, value});
    };
    for (const QString &name : textFields())
        add(name, titles.text.value(name).toString());
    for (int i = 0; i < 2; ++i)
        add(mark(i), filterNumber(titles.filter[i]));
    // The stamp written is 0, so a save also gives back the operator's claim.
    add(kStamp, 0);
    // Refused before the transaction, as a value a column cannot take is.
    for (const auto &[name, value] : std::as_const(values))
        file.stored(name, value);

    return inWrite(*db, [&] {
        // Decided inside the write transaction: another computer's row or
        // titles, however recent, are seen here.
        qint64 rowid;
        const Titles current = firstRow(*db, &rowid);
        // Claimed means a row stamped by an operator other than this one; a free row or one's own
        // claim does not refuse the save.
        const bool claimed = current.exists && current.stamp != 0 && current.stamp != ownCode();
        // A row that appeared since loaded was read differs in exists, so it is reported as
        // changed instead of being written over.
        if (claimed || !current.sameContent(loaded)) {
            if (now)
                *now = current;
            return claimed ? Saved::Claimed : Saved::Changed;
        }
        // firstRow sets rowid to -1 when there is no row, so the row is appended; otherwise the
        // found row is updated.
        if (rowid < 0)
            db->insert(kTit, values);
        else
            db->update(kTit, values, rowid);
        return Saved::Written;
    });
}

} // namespace FieldTitles
