#include "core/DataDictionaryUpdate.h"

#include "core/DictionaryText.h"
#include "storage/DbError.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The dictionary's two files on one connection: TbStrD as main, TbStr
// attached, so one transaction covers both.
class DictionaryFiles
{
public:
    explicit DictionaryFiles(const QString &tabelasDir)
        : head_(QStringLiteral("cab.") + SqlText::quote(TableFile::readDefinition(tabelasDir, QStringLiteral("TbStr")).name)),
          detail_(SqlText::quote(TableFile::readDefinition(tabelasDir, QStringLiteral("TbStrD")).name)),
          db_(TableFile::path(tabelasDir, QStringLiteral("TbStrD")))
    {
        QSqlQuery attach(db_.database());
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS cab"));
        attach.bindValue(0, TableFile::path(tabelasDir, QStringLiteral("TbStr")));
        if (!attach.exec())
            db_.fail(attach.lastError(), attach.lastQuery());
        db_.exec(QStringLiteral("PRAGMA cab.journal_mode=DELETE"));
        db_.exec(QStringLiteral("PRAGMA cab.synchronous=FULL"));
    }

    SqlConnection &db() { return db_; }
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        return db_.scalar(named(sql), values);
    }
    void run(const QString &sql, const QVariantList &values) { select(sql, values); }
    QSqlQuery select(const QString &sql, const QVariantList &values)
    {
        QSqlQuery query = db_.prepare(named(sql));
        db_.run(query, values);
        return query;
    }

private:
    // "HEAD" and "DETAIL" in a statement stand for the two tables.
    QString named(QString sql) const
    {
        return sql.replace(QStringLiteral("HEAD"), head_).replace(QStringLiteral("DETAIL"), detail_);
    }

    QString head_;
    QString detail_;
    SqlConnection db_;
};

QVariant sizeOf(const FieldDef &field) { return field.kind == FieldKind::Text ? QVariant(field.size) : QVariant(); }

int nextOrder(DictionaryFiles &files, const QString &table, const QString &type)
{
    return files.scalar(QStringLiteral("SELECT MAX(ord_str) FROM DETAIL WHERE upper(Tab_Str) = ? AND Tip_Str = ?"), {table, type})
               .toInt()
        + 1;
}

void bringUpColumns(DictionaryFiles &files, const DictionaryTable &table)
{
    int order = nextOrder(files, table.tabStr, QStringLiteral("C"));
    const QList<FieldDef> &fields = table.definition.fields;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef &field = fields[i];
        QSqlQuery row = files.select(
            QStringLiteral("SELECT rowid, Tip_Cam, Tam_Cam FROM DETAIL WHERE upper(Tab_Str) = ? AND Tip_Str = 'C' AND upper(Cam_Str) = ?"),
            {table.tabStr, field.name.toUpper()});
        const bool found = row.next();
        const QVariant rowid = found ? row.value(0) : QVariant();
        const QString storedKind = found ? row.value(1).toString().trimmed().toLower() : QString();
        const int storedSize = found ? row.value(2).toInt() : 0;
        row.finish();
        if (!found) {
            files.run(QStringLiteral("INSERT INTO DETAIL (Tab_Str, Tip_Str, ord_str, Cam_Str, Des_Str, Tip_Cam, Tam_Cam) "
                                     "VALUES (?, 'C', ?, ?, ?, ?, ?)"),
                      {table.tabStr, order++, field.name, table.fieldDescriptions[i], FieldKinds::word(field.kind), sizeOf(field)});
            continue;
        }
        FieldKind stored = FieldKind::Text;
        const bool sameKind = FieldKinds::fromWord(storedKind, &stored) && stored == field.kind;
        if (sameKind && field.kind == FieldKind::Text && storedSize < field.size)
            files.run(QStringLiteral("UPDATE DETAIL SET Tam_Cam = ? WHERE rowid = ?"), {field.size, rowid});
    }
}

void bringUpIndexes(DictionaryFiles &files, const DictionaryTable &table, bool newTable)
{
    int order = nextOrder(files, table.tabStr, QStringLiteral("I"));
    for (const IndexDef &index : table.definition.indexes) {
        // An existing table keeps its primary key; two indexes never share their fields.
        if (index.primary && !newTable)
            continue;
        const QString fields = index.fields.join(QLatin1Char(';')).toUpper();
        if (files.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAIL WHERE upper(Tab_Str) = ? AND Tip_Str = 'I' AND upper(Cam_Str) = ?"),
                         {table.tabStr, fields})
                .toInt()
            > 0) {
            // An index of names that became an order of codes, or back; a
            // primary or unique index stays as the installation has it.
            if (!index.primary && !index.unique)
                files.run(QStringLiteral("UPDATE DETAIL SET Tip_Cam = ? WHERE upper(Tab_Str) = ? AND Tip_Str = 'I' AND upper(Cam_Str) = ? "
                                         "AND coalesce(upper(trim(Tip_Cam)), '') IN ('', 'C')"),
                          {index.code ? QVariant(QStringLiteral("C")) : QVariant(), table.tabStr, fields});
            continue;
        }
        files.run(QStringLiteral("INSERT INTO DETAIL (Tab_Str, Tip_Str, ord_str, Cam_Str, Des_Str, Tip_Cam, Tam_Cam) "
                                 "VALUES (?, 'I', ?, ?, ?, ?, NULL)"),
                  {table.tabStr, order++, fields, QStringLiteral("Índice por ") + index.name, IndexKinds::word(index)});
    }
}

} // namespace

bool DataDictionaryUpdate::bringUpTo(const QString &tabelasDir, const DictionaryText &shipped)
{
    DictionaryFiles files(tabelasDir);
    files.db().beginWrite();
    try {
        // The version as the program reads it: the first record in key order.
        const int installed = files.scalar(QStringLiteral("SELECT ver_str FROM HEAD ORDER BY tab_str LIMIT 1")).toInt();
        if (installed >= shipped.version) {
            files.db().rollback();
            return false;
        }
        for (const DictionaryTable &table : shipped.tables) {
            const bool newTable =
                files.scalar(QStringLiteral("SELECT COUNT(*) FROM HEAD WHERE upper(tab_str) = ?"), {table.tabStr}).toInt() == 0;
            if (newTable)
                files.run(QStringLiteral("INSERT INTO HEAD (tab_str, nom_str, ver_str, Apl_Str) VALUES (?, ?, ?, ?)"),
                          {table.tabStr, table.description, shipped.version, table.application});
            bringUpColumns(files, table);
            bringUpIndexes(files, table, newTable);
        }
        files.run(QStringLiteral("UPDATE HEAD SET ver_str = ?"), {shipped.version});
        files.db().commit();
    } catch (...) {
        files.db().rollback();
        throw;
    }
    return true;
}
