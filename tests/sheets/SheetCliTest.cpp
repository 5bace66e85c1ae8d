/*
 * Drives remetix-cli end to end against a temporary installation that SheetCompany prepares: a
 * demo data root, four clients imported from a CSV and one sheet model written straight into the
 * Tbetq table. Each test runs the labels command and reads the resulting PDF back with poppler
 * through labelTexts, which maps every word to a label position. That map is compared with
 * expected, which lays out the sorted names from the starting label. The queue test goes through a
 * private CUPS server and a saved calibration offset, and the refusal rows check the exit code,
 * the message and that no PDF appears.
 */
#include "PdfWords.h"
#include "SheetTestSupport.h"

#include "labels/PrinterSetup.h"
#include "labels/SheetPresets.h"
#include "sheets/SheetGeometry.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/PrivateCups.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Lets SheetFormat be used as a data column.
Q_DECLARE_METATYPE(SheetFormat)

namespace {

// The demo installation with a sheet model (A4, 2 x 7) and four clients of
// city ZZCIDADE, two of them with accents, saved by remetix-cli.
class SheetCompany
{
public:
    // The steps depend on each other: the config must point at the data root before the import,
    // and the model is added last. Any failing step returns false, so the test stops at d.start().
    bool start()
    {
        if (cli({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), inst.dataRoot()}).exitCode != 0)
            return false;
        inst.writeConfig("[BD]\r\nLOCAL=" + inst.dataRoot().toUtf8() + "\r\n");
        const QString csv = inst.root() + QStringLiteral("zz.csv");
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("nom_cli;end_cli;num_cli;bai_cli;cid_cli;uf_cli;cep_cli\r\n");
        // All four clients share the same address and CEP. The accented names check that non-ASCII
        // text reaches the PDF as words poppler can read back.
        for (const char *name : {"JOÃO ÁVILA", "BEATRIZ", "CÉLIA", "DAVI"})
            f.write(QByteArray(name) + ";RUA DA CONCEIÇÃO;10;CENTRO;ZZCIDADE;SP;01310-100\r\n");
        f.close();
        if (cli({QStringLiteral("import-clients"), QStringLiteral("--company"), QStringLiteral("001"), csv}).exitCode != 0)
            return false;
        // The model's measures are taken from sheet(), so the layout the CLI draws matches the
        // SheetGeometry the tests read the PDF with.
        Table models;
        models.setDirectory(inst.tabelasDir());
        models.setTableName(QStringLiteral("Tbetq"));
        models.open();
        models.append();
        const SheetFormat s = sheet();
        const QList<QPair<QString, QVariant>> values{
            {"nom_etq", "FOLHA 2X7"}, {"tip_etq", "F"}, {"pag_etq", "A4"}, {"qcl_etq", s.columns}, {"epc_etq", s.rows},
            {"lar_etq", s.labelWidthMm}, {"alt_etq", s.labelHeightMm}, {"msu_etq", s.topMm}, {"mla_etq", s.leftMm},
            {"phz_etq", s.pitchXMm}, {"pvt_etq", s.pitchYMm}, {"fmx_etq", 10}, {"fmn_etq", 6}, {"cba_etq", "N"},
            {"flg_etq", "N"}, {"ass_opr", 0}};
        for (const auto &[field, value] : values)
            models.setValue(field, value);
        models.post();
        return true;
    }
    static SheetFormat sheet() { return a4TwoBySeven(); }
    CliRun cli(const QStringList &arguments) const
    {
        // --exe-dir comes before the command, so every run works on this temporary installation.
        return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir()} + arguments);
    }
    CliRun labels(const QString &model, const QStringList &more) const
    {
        // The --city filter selects clients of ZZCIDADE, the city every imported client has.
        return cli(QStringList{QStringLiteral("labels"), QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                               model, QStringLiteral("--city"), QStringLiteral("ZZCIDADE")}
                   + more);
    }
    QString file(const QString &name) const { return inst.root() + name; }

    TempInstallation inst;
};

// The first words of the label at each position (sheet * per sheet +
// position) of the PDF; every word must lie wholly inside a label.
QMap<int, QString> labelTexts(const QString &pdf, const SheetGeometry &geometry)
{
    QMap<int, QString> labels;
    for (const PdfWord &word : pdfWords(pdf)) {
        // A word goes to the first label whose rectangle, grown by 0.05 mm for rounding, holds its
        // whole box.
        int at = -1;
        for (int p = 0; p < geometry.labelsPerSheet() && at < 0; ++p)
            if (geometry.labelRectMm(p).adjusted(-0.05, -0.05, 0.05, 0.05).contains(word.box))
                at = p;
        // One word outside every label replaces the whole result with a single entry keyed -1, so
        // the comparison fails and shows that word.
        if (at < 0)
            return {{-1, QStringLiteral("fora das etiquetas: ") + word.text}};
        // The key is sheet * labels per sheet + position. Words of one label are joined in the
        // order pdftotext gives them.
        QString &text = labels[word.page * geometry.labelsPerSheet() + at];
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + word.text;
    }
    return labels;
}

// The labels a run of names should place, from position start - 1 on, each name copies times.
QMap<int, QString> expected(const QStringList &names, int start, int copies)
{
    QMap<int, QString> labels;
    // Positions are zero-based. With start 12 and copies 2, BEATRIZ takes 11 and 12, CÉLIA 13 and
    // 14, and so on up to JOÃO ÁVILA at 17 and 18, past the 14 positions of the first sheet.
    int at = start - 1;
    for (const QString &name : names)
        for (int c = 0; c < copies; ++c)
            labels[at++] = name;
    return labels;
}

// Sorted by name rather than in the CSV's order, because that is the order the runs are expected
// to place them in.
const QStringList kNames{QStringLiteral("BEATRIZ"), QStringLiteral("CÉLIA"), QStringLiteral("DAVI"), QStringLiteral("JOÃO ÁVILA")};

} // namespace

// remetix-cli labels on sheets: a sheet model, or any model on a known
// sheet, drawn into a PDF or a print queue, through the same job as text runs.
class SheetCliTest : public QObject
{
    Q_OBJECT
private slots:
    void sheetRunsToPdf_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<SheetFormat>("sheet");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("pages");
        QTest::newRow("sheet model") << "FOLHA 2X7" << QStringList() << SheetCompany::sheet() << 1 << 1 << 1;
        // 4 clients x 2 from label 12 of 14: two sheets.
        QTest::newRow("start and copies") << "FOLHA 2X7" << QStringList{"--start", "12", "--copies", "2"} << SheetCompany::sheet()
                                          << 12 << 2 << 2;
        // The preset is named in lower case on the command line and is expected to be found as
        // A4256. From position 33, the four labels need two sheets.
        QTest::newRow("a text model on a preset") << "ETIQUETA 1 COLUNA" << QStringList{"--sheet", "a4256", "--start", "33"}
                                                  << SheetPresets::shipped().find(QStringLiteral("A4256"))->sheet << 33 << 1 << 2;
    }
    void sheetRunsToPdf()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, options);
        QFETCH(SheetFormat, sheet);
        QFETCH(int, start);
        QFETCH(int, copies);
        QFETCH(int, pages);
        SheetCompany d;
        QVERIFY(d.start());
        const QString pdf = d.file(QStringLiteral("etiquetas.pdf"));
        // --pdf is appended after the row's options, so a row only supplies what differs.
        const CliRun run = d.labels(model, options + QStringList{QStringLiteral("--pdf"), pdf});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The label count is 4 clients times copies.
        QCOMPARE(run.out.trimmed(), QString::fromUtf8("%1 etiquetas, %2 folhas → %3").arg(4 * copies).arg(pages).arg(pdf));
        QCOMPARE(pdfInfo(pdf, "Pages"), QString::number(pages));
        QMap<int, QString> placed = labelTexts(pdf, SheetGeometry(sheet));
        for (QString &text : placed)
            text = text.section(QStringLiteral(" RUA"), 0, 0);
        QCOMPARE(placed, expected(kNames, start, copies));
    }

    // A queue gets the run as one PDF, drawn with the calibration this
    // workstation keeps for it; nothing is left in the private folder.
    void aQueueGetsThePdf()
    {
        PrivateCups cups;
        QVERIFY2(cups.start(), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue(QStringLiteral("FOLHAS")), qPrintable(cups.error()));
        SheetCompany d;
        QVERIFY(d.start());
        // The offset saved for FOLHAS must move every label 4 mm right and 3 mm up. That is why
        // the geometry used to read the printed file back is built with the same offset.
        QVERIFY(PrinterSetup::saveOffset(d.inst.exeDir(), QStringLiteral("FOLHAS"), {4, -3}));
        const CliRun run = d.labels(QStringLiteral("FOLHA 2X7"), {QStringLiteral("--queue"), QStringLiteral("FOLHAS"),
                                                                  QStringLiteral("--copies"), QStringLiteral("4")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // 4 clients x 4 copies = 16 labels; at 14 per sheet, that is two sheets.
        QCOMPARE(run.out.trimmed(), QString::fromUtf8("16 etiquetas, 2 folhas → FOLHAS"));
        // The output is read only once the server has finished the job; the server log is shown if
        // it never does.
        QVERIFY2(cups.waitUntilIdle(), cups.log().constData());
        const QString printed = cups.output(QStringLiteral("FOLHAS"));
        QFile f(printed);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The queue receives the PDF itself, not a converted stream.
        QVERIFY(f.read(5) == "%PDF-");
        QCOMPARE(pdfInfo(printed, "Pages"), QStringLiteral("2"));
        QMap<int, QString> placed = labelTexts(printed, SheetGeometry(SheetCompany::sheet(), QPointF(4, -3)));
        for (QString &text : placed)
            text = text.section(QStringLiteral(" RUA"), 0, 0);
        QCOMPARE(placed, expected(kNames, 1, 4));
        const QString scratch = d.inst.exeDir() + QStringLiteral("Temp/remetix-cli");
        // Any temporary file the run wrote for the queue must be gone.
        QCOMPARE(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("told");
        const QString sheet = QStringLiteral("FOLHA 2X7");
        // Option errors exit with 1 and an empty selection with 2; told only has to be part of the
        // error text.
        QTest::newRow("unknown sheet") << sheet << QStringList{"--sheet", "A9999", "--pdf", "x.pdf"} << 1
                                       << QString::fromUtf8("Folha de etiquetas \"A9999\" desconhecida");
        QTest::newRow("no destination") << sheet << QStringList() << 1 << "um dos dois";
        QTest::newRow("both destinations") << sheet << QStringList{"--pdf", "x.pdf", "--queue", "FOLHAS"} << 1 << "um dos dois";
        QTest::newRow("font too large") << sheet << QStringList{"--pdf", "x.pdf", "--font-max", "40"} << 1
                                        << QString::fromUtf8("A fonte máxima deve estar entre 4 e 36 pontos!");
        // 8,5 is read as a number with a decimal comma, so this row reaches the
        // minimum-over-maximum check instead of the invalid-number one.
        QTest::newRow("smallest over largest") << sheet << QStringList{"--pdf", "x.pdf", "--font-max", "8", "--font-min", "8,5"} << 1
                                               << QString::fromUtf8("A fonte mínima não pode ser maior que a máxima!");
        QTest::newRow("font not a number") << sheet << QStringList{"--pdf", "x.pdf", "--font-min", "seis"} << 1
                                           << QString::fromUtf8("Tamanho de fonte inválido \"seis\"");
        // A 2 x 7 sheet gives 14 positions, so 15 is out of range.
        QTest::newRow("start past the sheet") << sheet << QStringList{"--pdf", "x.pdf", "--start", "15"} << 1
                                              << QString::fromUtf8("A etiqueta inicial deve estar entre 1 e 14.");
        // A text model given no --sheet is refused.
        QTest::newRow("sheet options on a text model") << "ETIQUETA 1 COLUNA" << QStringList{"--pdf", "x.pdf"} << 1
                                                       << QString::fromUtf8("é de texto");
        QTest::newRow("nobody selected") << sheet << QStringList{"--pdf", "x.pdf", "--name", "NINGUEM"} << 2
                                         << QString::fromUtf8("Não existem registros nas condições especificadas!");
    }
    // Nothing written, the reason told, the exit code as for text runs.
    void refusals()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, told);
        SheetCompany d;
        QVERIFY(d.start());
        const QString pdf = d.file(QStringLiteral("x.pdf"));
        // The rows name the file x.pdf. It is turned into a path inside the installation so the
        // existence check below looks where the CLI would write.
        options.replaceInStrings(QStringLiteral("x.pdf"), pdf);
        const CliRun run = d.labels(model, options);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(told), qPrintable(run.err));
        // No refusal may leave a PDF, not even an empty one.
        QVERIFY(!QFile::exists(pdf));
    }
};

REMETIX_TEST(SheetCliTest)

#include "SheetCliTest.moc"
