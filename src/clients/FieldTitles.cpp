#include "clients/FieldTitles.h"

#include "core/RecordLocking.h"
#include "core/Session.h"
#include "storage/DbError.h"
#include "storage/FileColumns.h"
#include "storage/SqlConnection.h"
#include "storage/TableFile.h"

#include <QSqlQuery>

namespace FieldTitles {

namespace {

const QString kTit = QStringLiteral("TbTit");

const char *const kSibling[] = {"Vlc_tit", "p01_tit", "p02_tit", "p03_tit", "p04_tit", "p05_tit", "oe1_tit",
                                "oe2_tit", "oe3_tit", "oe4_tit", "oe5_tit", "os1_tit", "os2_tit", "os3_tit",
                                "os4_tit", "os5_tit", "oi1_tit", "oi2_tit"};

QString mark(int i) { return i == 0 ? QStringLiteral("M01_Tit") : QStringLiteral("M02_Tit"); }

const QString kStamp = QStringLiteral("ass_opr");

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

int filterNumber(qlonglong stored) { return stored >= 1 && stored <= 10 ? int(stored) : 0; }

namespace {

// The first row as the connection sees it; rowid -1 without one.
Titles firstRow(SqlConnection &db, const FileColumns &file, qint64 *rowid)
{
    QSqlQuery q = db.prepare(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid LIMIT 1").arg(file.sql));
    db.run(q);
    Titles t;
    *rowid = -1;
    if (!q.next())
        return t;
    t.exists = true;
    *rowid = q.value(0).toLongLong();
    const auto value = [&](const QString &name) { return q.value(file.def(name).name); };
    for (const QString &name : textFields())
        if (file.has(name))
            t.text.insert(name, value(name).toString());
    for (int i = 0; i < 2; ++i)
        t.filter[i] = file.has(mark(i)) ? filterNumber(value(mark(i)).toLongLong()) : 0;
    t.stamp = file.has(kStamp) ? value(kStamp).toInt() : 0;
    return t;
}

// body inside one write transaction on the file: all of it or nothing.
template<typename Body>
auto inWrite(const QString &path, Body body)
{
    SqlConnection db(path);
    db.beginWrite();
    try {
        auto result = body(db);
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
    return exists == other.exists && text == other.text && filter[0] == other.filter[0] && filter[1] == other.filter[1];
}

Titles read(const QString &companyDir)
{
    const QString path = TableFile::path(companyDir, kTit);
    const FileColumns file = FileColumns::read(path);
    SqlConnection db(path, SqlConnection::Mode::ReadOnly);
    qint64 rowid;
    return firstRow(db, file, &rowid);
}

Titles open(const QString &companyDir, bool takeOver)
{
    const QString path = TableFile::path(companyDir, kTit);
    const FileColumns file = FileColumns::read(path);
    const Semaphore held;
    if (!held || !file.has(kStamp))
        return read(companyDir);
    return inWrite(path, [&](SqlConnection &db) {
        qint64 rowid;
        Titles t = firstRow(db, file, &rowid);
        // Another operator's claim stays: that window is told at its save,
        // and this one at its own if the other saves first.
        if (t.exists && t.stamp != ownCode() && (t.stamp == 0 || takeOver)) {
            QSqlQuery q = db.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(file.sql, file.col(kStamp)));
            db.run(q, {ownCode(), rowid});
            t.stamp = ownCode();
        }
        return t;
    });
}

void release(const QString &companyDir)
{
    const QString path = TableFile::path(companyDir, kTit);
    const FileColumns file = FileColumns::read(path);
    if (!file.has(kStamp) || ownCode() == 0)
        return;
    // One statement: a claim another operator took meanwhile is left alone.
    inWrite(path, [&](SqlConnection &db) {
        QSqlQuery q = db.prepare(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 = ?").arg(file.sql, file.col(kStamp)));
        db.run(q, {ownCode()});
        return true;
    });
}

Saved save(const QString &companyDir, const Titles &titles, const Titles &loaded, Titles *now)
{
    const QString path = TableFile::path(companyDir, kTit);
    const FileColumns file = FileColumns::read(path);
    const Semaphore held;
    if (!held)
        return Saved::Busy;
    QStringList columns;
    QVariantList values;
    const auto add = [&](const QString &name, const QVariant &value) {
        if (!file.has(name))
            return;
        columns << file.col(name);
        values << file.stored(name, value);
    };
    for (const QString &name : textFields())
        add(name, titles.text.value(name).toString());
    for (int i = 0; i < 2; ++i)
        add(mark(i), filterNumber(titles.filter[i]));
    add(kStamp, 0);

    return inWrite(path, [&](SqlConnection &db) {
        // Decided inside the write transaction: another computer's row or
        // titles, however recent, are seen here.
        qint64 rowid;
        const Titles current = firstRow(db, file, &rowid);
        const bool claimed = current.exists && current.stamp != 0 && current.stamp != ownCode();
        if (claimed || !current.sameContent(loaded)) {
            if (now)
                *now = current;
            return claimed ? Saved::Claimed : Saved::Changed;
        }
        QString sql;
        if (rowid < 0) {
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(file.sql, columns.join(QLatin1String(", ")),
                           QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
        } else {
            QStringList sets;
            for (const QString &c : columns)
                sets << c + QStringLiteral(" = ?");
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(file.sql, sets.join(QLatin1String(", ")));
            values << rowid;
        }
        QSqlQuery q = db.prepare(sql);
        db.run(q, values);
        q.finish();
        return Saved::Written;
    });
}

} // namespace FieldTitles
