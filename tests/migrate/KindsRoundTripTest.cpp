/*
 * Round-trips every old-format field kind into the program's table format. A Paradox table is
 * written with three records in code page 850 or 1252 and copied into a freshly created TbKinds
 * file, reporting any old field that has no column. The test then reads TbKinds back by cnt and
 * compares each value with what was written, checks that the new column stays null and that no
 * sort key needs mending.
 */
#include "OldTableWriter.h"

#include "migrate/OldTableCopy.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestMain.h"

extern "C" {
#include <paradox.h>
}

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every kind of field the old format keeps, into a table file with every
// kind the program keeps; "sobra" has no column and is left out.
const QList<OldField> kOldFields{
    {"TXT", pxfAlpha, 40},        {"Num", pxfNumber, 8},   {"cur", pxfCurrency, 8}, {"dat", pxfDate, 4},
    {"hor", pxfTime, 4},          {"stp", pxfTimestamp, 8}, {"lgc", pxfLogical, 1}, {"cnt", pxfAutoInc, 4},
    {"sht", pxfShort, 2},         {"lng", pxfLong, 4},      {"obs", pxfMemoBLOb, 20}, {"bin", pxfBLOb, 16},
    {"sobra", pxfAlpha, 5},
};

// The old names TXT and Num differ in case from txt and num here, yet their values are expected to
// arrive, so the copy matches the names regardless of case. The column "novo" has no old field and
// must stay null.
TableDef programTable()
{
    TableDef def;
    def.name = QStringLiteral("TbKinds");
    def.fields = {{QStringLiteral("txt"), FieldKind::Text, 40},    {QStringLiteral("num"), FieldKind::Number},
                  {QStringLiteral("cur"), FieldKind::Currency},    {QStringLiteral("dat"), FieldKind::Date},
                  {QStringLiteral("hor"), FieldKind::Time},        {QStringLiteral("stp"), FieldKind::Timestamp},
                  {QStringLiteral("lgc"), FieldKind::Logical},     {QStringLiteral("cnt"), FieldKind::AutoInc},
                  {QStringLiteral("sht"), FieldKind::Integer},     {QStringLiteral("lng"), FieldKind::Integer},
                  {QStringLiteral("obs"), FieldKind::Memo},        {QStringLiteral("bin"), FieldKind::Blob},
                  {QStringLiteral("novo"), FieldKind::Text, 10}};
    def.indexes = {{QStringLiteral("primary"), {QStringLiteral("cnt")}, true, true},
                   {QStringLiteral("Texto"), {QStringLiteral("txt")}}};
    return def;
}

// Forty repetitions of accented text make a memo far longer than the 20 declared for obs. Its
// letters must come back intact under both code pages.
QString longMemo()
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QString::fromUtf8("Observação nº %1: ação, pão, côco, àquela; ").arg(i);
    return text;
}

// Each list is one record in kOldFields order. The last value goes to "sobra" and is never read
// back.
QList<QVariantList> rows()
{
    // The length 11 is given explicitly so the embedded zero bytes stay in the array.
    const QByteArray binary("\x00\x01\xff\x80 bytes\x00", 11);
    return {
        {QString::fromUtf8("JOSÉ DA CONCEIÇÃO ÂNGELO"), -1234.5678, 1234.56, QDate(2024, 2, 29), QTime(23, 59, 59),
         QDateTime(QDate(1999, 12, 31), QTime(8, 30, 1)), true, 1, -32000, 2000000000, longMemo(), binary, QStringLiteral("x")},
        {QString::fromUtf8("Ü ñ ç ª º «»"), 0.0, 0.0, QDate(1900, 1, 1), QTime(0, 0, 0), QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0)),
         false, 2, 0, -1, QString::fromUtf8("memo curto é"), QByteArray("b"), QVariant()},
        // Empty and null values: nothing in any field but the autoincrement.
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 7, QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant()},
    };
}

} // namespace

class KindsRoundTripTest : public QObject
{
    Q_OBJECT
private slots:
    void eachKindComesBackExactly_data()
    {
        QTest::addColumn<int>("codePage");
        // Each code page runs the whole test once.
        QTest::newRow("cp850") << 850;
        QTest::newRow("cp1252") << 1252;
    }

    void eachKindComesBackExactly()
    {
        QFETCH(int, codePage);
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("KINDS.DB"));
        writeOldTable(old, kOldFields, rows(), codePage);
        TableFile::create(dir.path(), QStringLiteral("TbKinds"), programTable());
        const QString target = TableFile::path(dir.path(), QStringLiteral("TbKinds"));

        QStringList skipped;
        OldTableCopy::Hooks hooks;
        hooks.skippedField = [&](const QString &field) { skipped << field; };
        const OldTableCopy::Result result =
            OldTableCopy::copy(old, dir.filePath(QStringLiteral("KINDS.MB")), target, hooks);
        QVERIFY2(result.damage.isEmpty(), qPrintable(result.damage));
        // All three records must arrive, even the third, which holds nothing but its
        // autoincrement.
        QCOMPARE(result.migrated, 3);
        QCOMPARE(skipped, QStringList{QStringLiteral("sobra")});
        // The sort keys were written as the program writes them: the check has none to mend.
        QCOMPARE(TableFile::refreshSortKeys(target), 0);

        Table table;
        table.setDirectory(dir.path());
        table.setTableName(QStringLiteral("TbKinds"));
        // Ordering by cnt (1, 2, 7) brings the records back in the order rows() lists them.
        table.setIndexFieldNames(QStringLiteral("cnt"));
        table.open();
        QCOMPARE(table.recordCount(), 3);
        const QList<QVariantList> expected = rows();
        // "sobra" is the thirteenth value in rows() but has no column, so only the first twelve
        // are compared.
        const QStringList names{"txt", "num", "cur", "dat", "hor", "stp", "lgc", "cnt", "sht", "lng", "obs", "bin"};
        int r = 0;
        for (table.first(); !table.eof(); table.next(), ++r) {
            for (int f = 0; f < names.size(); ++f) {
                const QVariant want = expected[r][f];
                const QVariant got = table.value(names[f]);
                if (want.isNull()) {
                    QVERIFY2(got.isNull(), qPrintable(QStringLiteral("%1 row %2: %3").arg(names[f]).arg(r).arg(got.toString())));
                    continue;
                }
                // Bytes are compared as bytes and numbers as doubles. Any other value passes if it
                // is equal as a variant or as a string, so a date read back in another variant
                // type still matches by its text.
                const bool same = want.typeId() == QMetaType::QByteArray ? got.toByteArray() == want.toByteArray()
                                  : want.typeId() == QMetaType::Double  ? got.toDouble() == want.toDouble()
                                                                        : got == want || got.toString() == want.toString();
                QVERIFY2(same, qPrintable(QStringLiteral("%1 row %2: %3 != %4").arg(names[f]).arg(r).arg(got.toString(), want.toString())));
            }
            QVERIFY(table.isNull(QStringLiteral("novo")));
        }
    }
};

REMETIX_TEST(KindsRoundTripTest)
#include "KindsRoundTripTest.moc"
