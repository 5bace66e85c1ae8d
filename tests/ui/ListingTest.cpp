/*
 * Tests the companies listing. Listings::fListagem_Emp opens a TFPreview as a maximized MDI
 * subwindow, or, when there are no companies, shows a message and returns null. ListingReport
 * reads rows from TbEmp in its current index order, formats them, paints pages to a QPrinter and
 * carries the working company's logo. Each test starts a fresh RegisterTestInstallation and adds
 * companies through it, while ScriptedMessages captures the boxes shown.
 */
#include "RegisterTestInstallation.h"

#include "ui/ListingReport.h"
#include "ui/Listings.h"
#include "ui/UPreview.h"
#include "testsupport/FixedClock.h"
#include "testsupport/TestMain.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewWidget>
#include <QFileInfo>
#include <QBuffer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

class ListingTest : public QObject
{
    Q_OBJECT
private slots:
    void noCompaniesNoListing()
    {
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        ScriptedMessages messages;
        QMdiArea area;
        // With an empty companies table the result is null, exactly one message is shown and no
        // window is added.
        QVERIFY(!Listings::fListagem_Emp(fx.global->TbEmp, &area));
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8("Não há empresas para listar!")});
        QVERIFY(area.subWindowList().isEmpty());
    }

    void companiesListedInThePreview()
    {
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        // A fixed clock keeps the report's date the same on every run.
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
        // 130 companies, so the preview needs more than one page.
        for (int code = 1; code <= 130; ++code)
            fx.addCompany(code, QStringLiteral("EMPRESA %1").arg(code), QStringLiteral("CURITIBA"));
        Session::values().CompanyCode = 2;
        ScriptedMessages messages;
        QMdiArea area;
        Table &t = fx.global->TbEmp;
        // The cursor is put on company 50 before listing, so the test can check it is still there
        // afterwards.
        QVERIFY(t.locate(QStringLiteral("cod_emp"), {50}));
        TFPreview *preview = Listings::fListagem_Emp(t, &area);
        QVERIFY(preview);
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(t.asInt(QStringLiteral("cod_emp")), 50);
        QCOMPARE(area.subWindowList().size(), 1);
        QVERIFY(area.subWindowList().first()->isMaximized());
        preview->viewer()->updatePreview();
        QVERIFY(preview->pageCount() > 1);
    }

    void reportCarriesTitleCompanyAndRows()
    {
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        fx.addCompany(3, QStringLiteral("TERCEIRA"), QStringLiteral("LONDRINA"));
        fx.addCompany(1, QStringLiteral("PRIMEIRA"), QStringLiteral("MARINGA"));
        Table &t = fx.global->TbEmp;
        // The listing follows the table's index, so PRIMEIRA (code 1) comes before TERCEIRA (code
        // 3) even though it was added second.
        t.setIndexFieldNames(QStringLiteral("nom_emp"));
        ListingReport report(QStringLiteral("Empresas"), QStringLiteral("Relação de Empresas"), QStringLiteral("001 - PRIMEIRA"),
                             QDate(2026, 3, 9),
                             {{QStringLiteral("cod_emp"), QStringLiteral("Código"), 1},
                              {QStringLiteral("cid_emp"), QStringLiteral("Cidade"), 3}});
        report.readRows(t);
        // Codes come out zero-padded to three digits, as '001' and '003'.
        QCOMPARE(report.rows(), (QList<QStringList>{{QStringLiteral("001"), QStringLiteral("MARINGA")},
                                                     {QStringLiteral("003"), QStringLiteral("LONDRINA")}}));
        QTemporaryDir dir;
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.path() + QStringLiteral("/lista.pdf"));
        report.paint(&pdf);
        QCOMPARE(report.pagesPainted(), 1);
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/lista.pdf")).size() > 0);
        QVERIFY(report.logo().isNull()); // no working company
    }

    // A listing in name order reads as people read names: accents and case
    // aside, then the text itself.
    void nameOrderIgnoresAccents()
    {
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        // The expected order puts the digit first, then ÂNGELA as if it were ANGELA, between ANA
        // and ANTÔNIA. JOAO and JOÃO tie once accents are dropped, and the text itself then puts
        // JOAO first.
        const QStringList ordered{"9 IRMÃOS", "ANA", "ÂNGELA", "ANTÔNIA", "CAIO", "CÍCERO", "CONCEIÇÃO", "ÊNIO", "JOAO", "JOÃO", "ZULEIDE"};
        int code = 0;
        // Companies are added at a shuffled series of positions in ordered, so the result cannot
        // come from insertion order.
        for (const int i : {10, 6, 2, 9, 0, 4, 8, 1, 7, 3, 5})
            fx.addCompany(++code, ordered.at(i));
        Table &t = fx.global->TbEmp;
        t.setIndexFieldNames(QStringLiteral("nom_emp"));
        ListingReport report(QStringLiteral("Empresas"), QStringLiteral("Relação de Empresas"), {}, QDate(2026, 3, 9),
                             {{QStringLiteral("nom_emp"), QStringLiteral("Nome"), 30}});
        report.readRows(t);
        QList<QStringList> expected;
        for (const QString &name : ordered)
            expected << QStringList{name};
        QCOMPARE(report.rows(), expected);
    }

    void headerCarriesTheWorkingCompanysLogo()
    {
        RegisterTestInstallation fx;
        QVERIFY(fx.start());
        fx.addCompany(1, QStringLiteral("PRIMEIRA"), QStringLiteral("MARINGA"));
        QImage red(20, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A 20x10 red BMP stored in imag_emp of company 1 is what the report must read back as its
        // logo.
        red.save(&buffer, "BMP");
        Table &t = fx.global->TbEmp;
        QVERIFY(t.locate(QStringLiteral("cod_emp"), {1}));
        t.edit();
        t.setValue(QStringLiteral("imag_emp"), bytes);
        t.post();
        // The company code and directory make company 1 the working company, whose logo the report
        // has already loaded once it is built.
        Session::values().CompanyCode = 1;
        Session::values().CompanyDir = fx.inst.dataRoot() + QStringLiteral("Tabelas/001/");
        t.setIndexFieldNames(QStringLiteral("nom_emp"));
        ListingReport report(QStringLiteral("Empresas"), QStringLiteral("Relação de Empresas"), QStringLiteral("001 - PRIMEIRA"),
                             QDate(2026, 3, 9), {{QStringLiteral("cod_emp"), QStringLiteral("Código"), 1}});
        QCOMPARE(report.logo().size(), QSize(20, 10));
        QCOMPARE(report.logo().pixelColor(3, 3), QColor(Qt::red));
        QCOMPARE(t.indexFieldNames(), QStringLiteral("nom_emp")); // the listing's own cursor is left alone
        QTemporaryDir dir;
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.path() + QStringLiteral("/lista.pdf"));
        report.paint(&pdf);
        QCOMPARE(report.pagesPainted(), 1);
    }
};

REMETIX_TEST(ListingTest)
#include "ListingTest.moc"
