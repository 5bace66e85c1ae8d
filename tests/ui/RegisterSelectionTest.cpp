/*
 * Checks SelectionList over the global company table. The list shows the given fields under the
 * given titles and reports the key-field values of the selected rows. When the list goes away, the
 * caller's table is on the record it held before. The data rows cover single and multiple
 * selection. In the several case row 0 is added to row 2, and the keys come back as 1 then 3, in
 * row order rather than selection order.
 */
#include "RegisterTestInstallation.h"

#include "ui/SelectionList.h"
#include "testsupport/TestMain.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

class RegisterSelectionTest : public QObject
{
    Q_OBJECT
private slots:
    void listShowsColumnsAndGivesKeysOfTheChosenRows_data()
    {
        QTest::addColumn<bool>("several");
        QTest::addColumn<QVariantList>("keys");
        QTest::newRow("one") << false << QVariantList{3};
        QTest::newRow("several") << true << QVariantList{1, 3};
    }
    void listShowsColumnsAndGivesKeysOfTheChosenRows()
    {
        QFETCH(bool, several);
        QFETCH(QVariantList, keys);
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        fx.addCompany(1, QStringLiteral("UM"));
        fx.addCompany(2, QStringLiteral("DOIS"));
        fx.addCompany(3, QStringLiteral("TRES"));
        Table &t = fx.global->TbEmp;
        // Positions the table on code 2, so the end of the test can see whether that record was
        // restored.
        QVERIFY(t.locate(QStringLiteral("cod_emp"), {2}));
        {
            // The last argument names the field whose values chosenKeys returns; several allows
            // more than one row.
            SelectionList list(QStringLiteral("Seleção de Empresas"), t, {QStringLiteral("cod_emp"), QStringLiteral("nom_emp")},
                               {QStringLiteral("Código"), QStringLiteral("Nome")}, several, QStringLiteral("cod_emp"));
            QCOMPARE(list.windowTitle(), QString::fromUtf8("Seleção de Empresas"));
            QTableView *view = list.view();
            QCOMPARE(view->model()->columnCount(), 2);
            QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
            // Row 2 holds company 3, the row selected below.
            QCOMPARE(view->model()->data(view->model()->index(2, 1)).toString(), QStringLiteral("TRES"));
            // Clearing first keeps any row the list selected on its own out of the keys.
            view->selectionModel()->clearSelection();
            view->selectRow(2);
            if (several)
                view->selectionModel()->select(view->model()->index(0, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QCOMPARE(list.chosenKeys(), keys);
            // Moving the table inside the scope means the final check passes only if leaving the
            // scope puts the table back on code 2.
            t.moveTo(0);
        }
        // The caller's table is back where it stood.
        QCOMPARE(t.asInt(QStringLiteral("cod_emp")), 2);
    }
};

REMETIX_TEST(RegisterSelectionTest)
#include "RegisterSelectionTest.moc"
