/*
 * Gives each test a fresh database on the shared test server and a connection to it, and copies a
 * local table file onto the server. For the copy, the file's definition makes the table in
 * folder's schema, a local query reads every field, and a bulk copy writes each row with one
 * sort-key column per keyed field after the fields.
 */
#include "PgFixture.h"

#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "storage/Query.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"
#include "testsupport/PgCluster.h"

#include <QTest>

bool PgFixture::open()
{
    QString error;
    PgCluster *cluster = PgCluster::shared(&error);
    if (!cluster) {
        QTest::qFail(qPrintable(QStringLiteral("no test server: ") + error), __FILE__, __LINE__);
        return false;
    }
    // Each call gets its own database, so tests never see each other's tables; copyTable needs
    // open to have succeeded first, since it works through db.
    address = cluster->freshDatabase();
    db = std::make_unique<PgConnection>(address);
    return true;
}

void PgFixture::copyTable(const QString &dir, const QString &name, const QString &folder)
{
    const TableDef def = TableFile::readDefinition(TableFile::path(dir, name));
    PgSchema::create(*db, folder, def);
    QStringList fields;
    QStringList columns;
    for (const FieldDef &field : def.fields) {
        fields << field.name; // double quotes are texts in the local SQL
        columns << SqlText::quote(PgNames::column(field.name));
    }
    // The columns list and each row must match: every field in definition order first, then one
    // key column per keyed field in this same order.
    const QStringList keyed = SortKey::keyedFields(def);
    for (const QString &field : keyed)
        columns << SqlText::quote(PgNames::column(SortKey::column(field)));
    Query source;
    source.setDirectory(dir);
    source.setSql(QStringLiteral("SELECT %1 FROM \"%2.db\"").arg(fields.join(QLatin1String(", ")), name));
    source.open();
    db->copyIn(PgNames::qualified(folder, name), columns, [&](QVariantList &row) {
        // Returning false ends the copy; each true return sends the row just filled.
        if (source.eof())
            return false;
        for (int i = 0; i < def.fields.size(); ++i)
            row << source.value(i);
        for (const QString &field : keyed) {
            // The key is worked out from the field's own value, found by its position in fields;
            // an empty value gets an empty key rather than the key of an empty text.
            const QVariant text = source.value(int(fields.indexOf(field)));
            row << (text.isNull() ? QVariant() : QVariant(SortKey::of(text.toString())));
        }
        source.next();
        return true;
    });
}
