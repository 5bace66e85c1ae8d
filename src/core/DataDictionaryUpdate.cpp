/*
 * Brings the installation's TbStr and TbStrD up to the dictionary parsed from the program's text.
 * bringUpTo opens both tables in one session and begins a write, then reads the installed version.
 * It stops at once when that version is not below the shipped one. Otherwise, for each shipped
 * table, it adds a missing head row and walks the table's columns and indexes, adding what is
 * absent and widening text columns. Statements name HEAD and DETAIL, which DictionaryFiles swaps
 * for the session's table text before running them. Any exception rolls back and is rethrown.
 */
#include "core/DataDictionaryUpdate.h"

#include "core/DictionaryText.h"
#include "storage/DbError.h"
#include "storage/TableSession.h"

namespace {

// The dictionary's two tables in one write transaction of whichever engine
// holds them (TbStrD the main one), so the check of the version and every
// write are one.
class DictionaryFiles
{
public:
    explicit DictionaryFiles(const QString &tabelasDir)
        : session_(TableSession::open(tabelasDir, {QStringLiteral("TbStrD"), QStringLiteral("TbStr")}))
    {
    }

    TableSession &session() { return *session_; }
    // Every query and statement passes through named, so the words HEAD and DETAIL must appear
    // only where a table is meant.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) { return session_->scalar(named(sql), values); }
    void run(const QString &sql, const QVariantList &values) { session_->run(named(sql), values); }
    QList<QVariantList> rows(const QString &sql, const QVariantList &values) { return session_->rows(named(sql), values); }
    // Rows added and changed with the sort keys of the fields they write.
    void insertDetail(const TableSession::Values &values) { session_->insert(QStringLiteral("TbStrD"), values); }
    void insertHead(const TableSession::Values &values) { session_->insert(QStringLiteral("TbStr"), values); }
    void updateDetail(const TableSession::Values &values, qint64 rowid) { session_->update(QStringLiteral("TbStrD"), values, rowid); }

private:
    // "HEAD" and "DETAIL" in a statement stand for the two tables.
    QString named(QString sql) const
    {
        // HEAD is replaced before DETAIL, each by the text the session gives for that table.
        return sql.replace(QStringLiteral("HEAD"), session_->columns(QStringLiteral("TbStr")).sql)
            .replace(QStringLiteral("DETAIL"), session_->columns(QStringLiteral("TbStrD")).sql);
    }

    std::unique_ptr<TableSession> session_;
};

// Only text fields carry a size; other kinds store a null Tam_Cam.
QVariant sizeOf(const FieldDef &field) { return field.kind == FieldKind::Text ? QVariant(field.size) : QVariant(); }

int nextOrder(DictionaryFiles &files, const QString &table, const QString &type)
{
    // MAX over no rows is null, which toInt turns into 0, so a table's first column or index gets
    // order 1. With stored orders up to 7, the next is 8.
    return files.scalar(QStringLiteral("SELECT MAX(ord_str) FROM DETAIL WHERE upper(Tab_Str) = ? AND Tip_Str = ?"), {table, type})
               .toInt()
        + 1;
}

void bringUpColumns(DictionaryFiles &files, const DictionaryTable &table)
{
    // The order is read once and raised for each inserted row, so new columns follow the existing
    // ones in the order the text lists them.
    int order = nextOrder(files, table.tabStr, QStringLiteral("C"));
    const QList<FieldDef> &fields = table.definition.fields;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef &field = fields[i];
        // Names are compared in upper case. When several rows match, the one with the lowest rowid
        // is the one judged.
        const QList<QVariantList> rows = files.rows(
            QStringLiteral("SELECT rowid, Tip_Cam, Tam_Cam FROM DETAIL WHERE upper(Tab_Str) = ? AND Tip_Str = 'C' AND upper(Cam_Str) = ? "
                           "ORDER BY rowid LIMIT 1"),
            {table.tabStr, field.name.toUpper()});
        const bool found = !rows.isEmpty();
        const qint64 rowid = found ? rows[0][0].toLongLong() : 0;
        const QString storedKind = found ? rows[0][1].toString().trimmed().toLower() : QString();
        const int storedSize = found ? rows[0][2].toInt() : 0;
        if (!found) {
            // fieldDescriptions[i] belongs to fields[i], because the parser appends both together.
            files.insertDetail({{QStringLiteral("Tab_Str"), table.tabStr},
                                {QStringLiteral("Tip_Str"), QStringLiteral("C")},
                                {QStringLiteral("ord_str"), order++},
                                {QStringLiteral("Cam_Str"), field.name},
                                {QStringLiteral("Des_Str"), table.fieldDescriptions[i]},
                                {QStringLiteral("Tip_Cam"), FieldKinds::word(field.kind)},
                                {QStringLiteral("Tam_Cam"), sizeOf(field)}});
            continue;
        }
        FieldKind stored = FieldKind::Text;
        const bool sameKind = FieldKinds::fromWord(storedKind, &stored) && stored == field.kind;
        // Only a widening is written. A stored text size of 30 with 40 shipped becomes 40; with 20
        // shipped it stays 30. A stored kind that differs, or is not a known word, leaves the row
        // untouched.
        if (sameKind && field.kind == FieldKind::Text && storedSize < field.size)
            files.updateDetail({{QStringLiteral("Tam_Cam"), field.size}}, rowid);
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
            if (index.primary || index.unique)
                continue;
            // Only rows marked plain or code (empty, null or "C") are switched: to "C" when the
            // shipped index orders by code, to null otherwise. Rows marked "P" or "U" are left as
            // they are.
            const QList<QVariantList> marked =
                files.rows(QStringLiteral("SELECT rowid FROM DETAIL WHERE upper(Tab_Str) = ? AND Tip_Str = 'I' AND upper(Cam_Str) = ? "
                                          "AND coalesce(upper(trim(Tip_Cam)), '') IN ('', 'C')"),
                           {table.tabStr, fields});
            for (const QVariantList &row : marked)
                files.updateDetail({{QStringLiteral("Tip_Cam"), index.code ? QVariant(QStringLiteral("C")) : QVariant()}}, row[0].toLongLong());
            continue;
        }
        // A new index is described as "Índice por" followed by its name, and marked by
        // IndexKinds::word.
        files.insertDetail({{QStringLiteral("Tab_Str"), table.tabStr},
                            {QStringLiteral("Tip_Str"), QStringLiteral("I")},
                            {QStringLiteral("ord_str"), order++},
                            {QStringLiteral("Cam_Str"), fields},
                            {QStringLiteral("Des_Str"), QStringLiteral("Índice por ") + index.name},
                            {QStringLiteral("Tip_Cam"), IndexKinds::word(index)}});
    }
}

} // namespace

bool DataDictionaryUpdate::bringUpTo(const QString &tabelasDir, const DictionaryText &shipped)
{
    DictionaryFiles files(tabelasDir);
    // The write begins before the version is read, so no other process can update between the
    // check and the writes.
    files.session().beginWrite();
    try {
        // The version as the program reads it: the first record in key order.
        const int installed = files.scalar(QStringLiteral("SELECT ver_str FROM HEAD ORDER BY tab_str LIMIT 1")).toInt();
        if (installed >= shipped.version) {
            files.session().rollback();
            return false;
        }
        for (const DictionaryTable &table : shipped.tables) {
            const bool newTable =
                files.scalar(QStringLiteral("SELECT COUNT(*) FROM HEAD WHERE upper(tab_str) = ?"), {table.tabStr}).toInt() == 0;
            if (newTable)
                files.insertHead({{QStringLiteral("tab_str"), table.tabStr},
                                  {QStringLiteral("nom_str"), table.description},
                                  {QStringLiteral("ver_str"), shipped.version},
                                  {QStringLiteral("Apl_Str"), table.application}});
            bringUpColumns(files, table);
            bringUpIndexes(files, table, newTable);
        }
        // Every head row takes the new version, including rows of tables the shipped text does not
        // name.
        files.run(QStringLiteral("UPDATE HEAD SET ver_str = ?"), {shipped.version});
        files.session().commit();
    } catch (...) {
        // Rolling back before rethrowing leaves both tables as they were.
        files.session().rollback();
        throw;
    }
    return true;
}
