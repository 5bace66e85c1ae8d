/*
 * Checks that the register grid ties its column titles to the table's ordering. orderByColumn and
 * header clicks change the table's index fields only when the column has an index, and a bold
 * header font marks the column that orders the rows. The second test fills the grid's index menu
 * from the global dictionary for TBEMP and triggers one entry to reorder the table. Each test
 * starts its own installation and must see start succeed before it uses the global TbEmp.
 */
#include "RegisterTestInstallation.h"

#include "ui/RegisterGrid.h"
#include "storage/TableModel.h"
#include "testsupport/TestMain.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>

class RegisterGridTest : public QObject
{
    Q_OBJECT
private slots:
    void titleClickOrdersOnlyByIndexedColumns()
    {
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        // Codes and names run in opposite orders: code 1 is ZETA, but ALFA sorts first by name.
        // The first row therefore shows which index is active.
        fx.addCompany(1, QStringLiteral("ZETA"), QStringLiteral("RECIFE"));
        fx.addCompany(2, QStringLiteral("ALFA"), QStringLiteral("NATAL"));
        Table &t = fx.global->TbEmp;
        t.setIndexFieldNames(QStringLiteral("cod_emp"));
        RegisterGrid grid;
        grid.setTable(&t, {QStringLiteral("cod_emp"), QStringLiteral("nom_emp"), QStringLiteral("uf_emp")},
                      {QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("UF")});
        // Reads the font the grid's model gives a column title. The test expects bold exactly on
        // the column whose field is the current index.
        const auto bold = [&](int column) {
            return grid.model()->headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>().bold();
        };
        QVERIFY(bold(0));
        QVERIFY(!bold(1));
        // Column 1 is nom_emp, which has an index. Ordering by it succeeds and switches the index,
        // so the first row becomes ALFA, code 2.
        QVERIFY(grid.orderByColumn(1));
        QCOMPARE(t.indexFieldNames(), QStringLiteral("nom_emp"));
        t.first();
        QCOMPARE(t.asString(QStringLiteral("nom_emp")), QStringLiteral("ALFA"));
        QVERIFY(bold(1));
        QVERIFY(!bold(0));
        // No index on the state: the order stays.
        QVERIFY(!grid.orderByColumn(2));
        QCOMPARE(t.indexFieldNames(), QStringLiteral("nom_emp"));
        // Emitting sectionClicked as a title click would shows that the grid reacts to the signal
        // itself, bringing back the cod_emp order.
        emit grid.horizontalHeader()->sectionClicked(0);
        QCOMPARE(t.indexFieldNames(), QStringLiteral("cod_emp"));
    }

    void indexMenuListsTheDictionaryDescriptions()
    {
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        Table &t = fx.global->TbEmp;
        RegisterGrid grid;
        grid.setTable(&t, {QStringLiteral("cod_emp"), QStringLiteral("nom_emp")}, {});
        // The menu is built from the dictionary rows for TBEMP. The test expects the caption
        // "Ordenar por:" first, followed by the index descriptions.
        grid.fillIndexMenu(fx.global->Dictionary, QStringLiteral("TBEMP"));
        QStringList items;
        QAction *byCity = nullptr;
        for (QAction *a : grid.indexMenu()->actions()) {
            items << a->text();
            if (a->text() == QStringLiteral("Índice por Cidade"))
                byCity = a;
        }
        QCOMPARE(items.first(), QStringLiteral("Ordenar por:"));
        // QVERIFY2 prints every entry joined by '|' when the name index is missing, so a failure
        // shows what the dictionary gave.
        QVERIFY2(items.contains(QStringLiteral("Índice por Nome")), qPrintable(items.join(QLatin1Char('|'))));
        QVERIFY(items.contains(QStringLiteral("Índice por Código")));
        QVERIFY(byCity);
        // Triggering the city entry must set the table's index fields to cid_emp.
        byCity->trigger();
        QCOMPARE(t.indexFieldNames(), QStringLiteral("cid_emp"));
    }
};

REMETIX_TEST(RegisterGridTest)
#include "RegisterGridTest.moc"
