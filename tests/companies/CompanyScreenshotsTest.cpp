/*
 * Fills the fixture's company register with four companies and grabs the register window twice,
 * first on its table page and then on its record page. It then builds the company listing preview
 * inside an MDI area and grabs that as well. Each grab is saved as a PNG under target() and read
 * back, so a file that cannot be written, cannot be decoded or is too small fails the test.
 * ScriptedMessages stays alive from before the window opens to the last check, so any message
 * shown while rendering fails the run.
 */
#include "CompanyFixture.h"

#include "companies_ui/UniEmp.h"
#include "ui/Listings.h"
#include "core/Session.h"
#include "ui/UPreview.h"
#include "storage/Table.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Renders the company register on both pages and the report preview into
// $REMETIX_SCREENSHOTS (a temporary folder without it), as the screenshot
// set of the program shows them.
class CompanyScreenshotsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir scratch;

    QString target() const
    {
        const QString dir = qEnvironmentVariable("REMETIX_SCREENSHOTS");
        // An empty or unset variable falls back to the temporary folder, which QTemporaryDir
        // deletes with the test object; a set one keeps the images.
        return dir.isEmpty() ? scratch.path() : dir;
    }
    static void fill(CompanyFixture &fx)
    {
        const struct
        {
            int code;
            const char *name, *city, *uf, *street, *phone;
        } rows[] = {{1, "DISTRIBUIDORA PARANÁ LTDA", "CURITIBA", "PR", "RUA XV DE NOVEMBRO", "4133221100"},
                    {2, "COMERCIAL LITORAL S/A", "JOINVILLE", "SC", "AV. BEIRA MAR", "4734556677"},
                    {3, "MALHARIA SERRA GAÚCHA", "CAXIAS DO SUL", "RS", "RUA SINIMBU", "5432218899"},
                    {4, "PAPELARIA CENTRAL ME", "LONDRINA", "PR", "AV. HIGIENÓPOLIS", "4333445566"}};
        Table &t = fx.global().TbEmp;
        for (const auto &r : rows) {
            fx.addCompany(r.code, QString::fromUtf8(r.name));
            // Locating the new row by its code makes it current, so the edit, setValue and post
            // calls that follow change that row only; a failed QVERIFY returns from fill before
            // the later rows are added.
            QVERIFY(t.locate(QStringLiteral("cod_emp"), {r.code}));
            t.edit();
            t.setValue(QStringLiteral("cid_emp"), QString::fromUtf8(r.city));
            t.setValue(QStringLiteral("uf_emp"), QString::fromLatin1(r.uf));
            t.setValue(QStringLiteral("end_emp"), QString::fromUtf8(r.street));
            // Number, district, postcode and tax number are the same on every row; only the
            // columns taken from rows differ.
            t.setValue(QStringLiteral("nro_emp"), QStringLiteral("1200"));
            t.setValue(QStringLiteral("bai_emp"), QStringLiteral("CENTRO"));
            t.setValue(QStringLiteral("cep_emp"), QStringLiteral("80020-310"));
            t.setValue(QStringLiteral("fon_emp"), QString::fromLatin1(r.phone));
            t.setValue(QStringLiteral("cgc_emp"), QStringLiteral("11.222.333/0001-81"));
            t.post();
        }
    }
    void save(QWidget &w, const QString &name)
    {
        const QString path = target() + QLatin1Char('/') + name + QStringLiteral(".png");
        QVERIFY(w.grab().save(path));
        const QImage image(path);
        // Reading the file back proves it decodes as an image, and the 600x400 floor catches a
        // grab taken before the widget got its size.
        QVERIFY(image.width() >= 600 && image.height() >= 400);
    }

private slots:
    void initTestCase() { QVERIFY(QDir().mkpath(target())); }

    void registerAndPreview()
    {
        CompanyFixture fx;
        QVERIFY(fx.start());
        // The clock is kept alive to the end of the method, so anything the screens read from it
        // while rendering sees this one fixed moment.
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
        fill(fx);
        QVERIFY(fx.work(1));
        ScriptedMessages messages;
        {
            // The window lives in its own block, so it is destroyed before the preview is built in
            // the MDI area.
            TForEmp window;
            window.resize(1000, 620);
            window.show();
            // The short wait lets the event loop lay out and paint the shown window before grab()
            // renders it.
            QTest::qWait(50);
            save(window, QStringLiteral("TForEmp-Tabela"));
            // Company 1 is made current before the page switch, so the record page shows a
            // filled-in record rather than whatever row happened to be current.
            QVERIFY(fx.global().TbEmp.locate(QStringLiteral("cod_emp"), {1}));
            window.pages()->setCurrentWidget(window.fichaPage());
            QTest::qWait(50);
            save(window, QStringLiteral("TForEmp-Ficha"));
        }
        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        TFPreview *preview = Listings::fListagem_Emp(fx.global().TbEmp, &area);
        QVERIFY(preview);
        // The zoom factor only takes effect once updatePreview() re-renders, so that more of the
        // report fits in the 1000x700 area.
        preview->viewer()->setZoomFactor(0.75);
        preview->viewer()->updatePreview();
        QTest::qWait(50);
        save(area, QStringLiteral("TFPreview"));
        QVERIFY(messages.shown().isEmpty());
    }
};

REMETIX_TEST(CompanyScreenshotsTest)
#include "CompanyScreenshotsTest.moc"
