/*
 * Checks the last status text that a label run and a model save leave, as captured by
 * RecordedProgress while it lives.
 */
#include "LabelsUiFixture.h"

#include "labels/LabelTestSupport.h"
#include "labels_ui/UniImpEtq.h"
#include "labels_ui/Unietq.h"
#include "printing/TPrintFast.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/TestMain.h"
#include "ui/RegisterGrid.h"

#include <QTest>

// What the status bar is left saying after a label run and a model save.
class LabelStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void aFinishedRunSaysHowManyAndWhere()
    {
        // Five numbered clients are printed to a JobRecorder named LPT2 as both port and address.
        // The closing status gives the count and, after the arrow, the address.
        JobRecorder printer;
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        pf.setPrinterPort(QStringLiteral("LPT2"));
        pf.setPrinterAdr(QStringLiteral("LPT2"));
        LabelClientList source(numbered(5));
        LabelRun::Options options;
        options.pageWait = false;
        RecordedProgress progress;
        QCOMPARE(LabelPrint::print(pf, labelModel(1, 5.0, 0, 0, 1, 0), source, options, nullptr), LabelRun::Outcome::Printed);
        QCOMPARE(progress.texts.last(), QStringLiteral("5 etiquetas impressas → LPT2"));
    }

    void aSavedModelIsConfirmed()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        RecordedProgress progress;
        w.BtEtq1Click();
        for (const auto &[box, text] : {std::pair{"Ed_Col", "3"}, {"Ed_Epc", "10"}, {"Ed_lge", "10,00"}, {"Ed_Nome", "TRES COLUNAS"}})
            w.setBox(QString::fromLatin1(box), QString::fromLatin1(text));
        w.BtEtq5Click();
        // nonEmpty skips blank status texts, so last is the latest real message, and it names the
        // saved model.
        QCOMPARE(progress.nonEmpty().last(), QStringLiteral("Modelo de etiqueta TRES COLUNAS gravado."));
        w.BtEtq7Click();
        QVERIFY(w.grid()->table()->locate(QStringLiteral("nom_etq"), {QStringLiteral("TRES COLUNAS")}));
        w.BtEtq2Click();
        w.setBox(QStringLiteral("Ed_Nome"), QStringLiteral("QUATRO"));
        // A rename made through change reports the new name.
        w.BtEtq5Click();
        QCOMPARE(progress.nonEmpty().last(), QStringLiteral("Modelo de etiqueta QUATRO gravado."));
    }
};

REMETIX_TEST(LabelStatusTest)
#include "LabelStatusTest.moc"
