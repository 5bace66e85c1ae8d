#include "clients/FieldTitles.h"

#include "core/RecordLocking.h"
#include "storage/DbError.h"
#include "storage/FileColumns.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace FieldTitles {

namespace {

const QString kTit = QStringLiteral("TbTit");

const char *const kSibling[] = {"Vlc_tit", "p01_tit", "p02_tit", "p03_tit", "p04_tit", "p05_tit", "oe1_tit",
                                "oe2_tit", "oe3_tit", "oe4_tit", "oe5_tit", "os1_tit", "os2_tit", "os3_tit",
                                "os4_tit", "os5_tit", "oi1_tit", "oi2_tit"};

QString mark(int i) { return i == 0 ? QStringLiteral("M01_Tit") : QStringLiteral("M02_Tit"); }

// The file's own spelling of a column; empty when the file lacks it.
QString column(const TableDef &def, const QString &name)
{
    for (const FieldDef &f : def.fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.name;
    return {};
}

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

Titles read(const QString &companyDir)
{
    const QString path = TableFile::path(companyDir, kTit);
    const TableDef def = TableFile::readDefinition(path);
    SqlConnection db(path, SqlConnection::Mode::ReadOnly);
    QSqlQuery q = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid LIMIT 1").arg(SqlText::quote(def.name)));
    db.run(q);
    Titles t;
    if (!q.next())
        return t;
    t.exists = true;
    const QSqlRecord r = q.record();
    for (const QString &name : textFields()) {
        const QString col = column(def, name);
        if (!col.isEmpty())
            t.text.insert(name, q.value(col).toString());
    }
    for (int i = 0; i < 2; ++i) {
        const QString col = column(def, mark(i));
        t.filter[i] = col.isEmpty() ? 0 : filterNumber(q.value(col).toLongLong());
    }
    const QString stamp = column(def, QStringLiteral("ass_opr"));
    t.stamp = stamp.isEmpty() ? 0 : q.value(stamp).toInt();
    return t;
}

Saved save(const QString &companyDir, const Titles &titles)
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
    add(QStringLiteral("ass_opr"), 0);

    SqlConnection db(path);
    db.beginWrite();
    try {
        const QString &table = file.sql;
        // Decided inside the write transaction: another computer's row, however
        // recent, is seen here and updated rather than joined by a second one.
        const QVariant first = db.scalar(QStringLiteral("SELECT min(rowid) FROM %1").arg(table));
        QString sql;
        if (first.isNull()) {
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, columns.join(QLatin1String(", ")),
                           QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
        } else {
            QStringList sets;
            for (const QString &c : columns)
                sets << c + QStringLiteral(" = ?");
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(QLatin1String(", ")));
            values << first;
        }
        QSqlQuery q = db.prepare(sql);
        db.run(q, values);
        q.finish();
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return Saved::Written;
}

} // namespace FieldTitles
