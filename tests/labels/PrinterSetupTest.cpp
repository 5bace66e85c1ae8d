/*
 * Tests PrinterSetup, which fills a TPrintFast engine before a job from either the workstation's
 * ini file or the logged-in operator's preferences, and which saves settings and per-printer
 * calibration offsets. Each test builds a fresh installation through SetupFixture, writes the
 * operator's printer fields and the ini text it needs, then calls configure or a save function and
 * reads back the engine or the file. ScriptedMessages captures the message boxes, so refusals are
 * compared by their exact text.
 */
#include "labels/PrinterSetup.h"

#include "core/IniFile.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "printing/TPrintFast.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// A new installation with MASTER logged in, whose printer fields the test sets.
struct SetupFixture : MasterInstallation
{
    // Writes the operator's printer, port, address and spool flag through OperatorService, which
    // is where configure reads them when the ini file is absent or says ESTACAO=N.
    void setOperator(const QString &printer, const QString &port, const QString &address, const QString &spool)
    {
        OperatorService::updatePreferences(
            [&](OperatorService::Preferences &p) {
                p.printer = printer;
                p.port = port;
                p.address = address;
                p.spool = spool;
            },
            QString());
    }
    void writeIni(const QByteArray &text)
    {
        // WriteOnly truncates, so each call replaces the whole file with the CONFIGURACOES header
        // and the given lines; the file is closed when f leaves scope, before configure reads it.
        QFile f(PrinterSetup::iniFile(inst.exeDir()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[CONFIGURACOES]\r\n" + text);
    }
    QString ini(const QString &key) const
    {
        // Loads the file afresh on each call, so it sees whatever the last save wrote.
        IniFile file(PrinterSetup::iniFile(inst.exeDir()));
        file.load();
        return file.value(QStringLiteral("CONFIGURACOES"), key);
    }
};

} // namespace

// Where the engine's settings come from before a job: the workstation's file
// when it says so, the operator's record otherwise.
class PrinterSetupTest : public QObject
{
    Q_OBJECT
private slots:
    void settingsReachTheEngine_data()
    {
        QTest::addColumn<QByteArray>("ini"); // empty: no file
        QTest::addColumn<int>("operatorCode");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("spool");
        // The operator is given printer "Epson 9 pinos", no port and address //servidor/epson, so
        // rows that fall back to the operator expect pfEpson9pinos, port LPT1 and that address;
        // IMPRESSORA=3 under ESTACAO=N is ignored.
        QTest::newRow("no file: the operator's") << QByteArray() << 1 << int(pfEpson9pinos) << "LPT1" << "//servidor/epson" << "";
        QTest::newRow("file says N: the operator's") << QByteArray("ESTACAO=N\r\nIMPRESSORA=3\r\n") << 1 << int(pfEpson9pinos)
                                                     << "LPT1" << "//servidor/epson" << "";
        // With ESTACAO=S the file rules: position 16 yields pfNenhuma while PORTA and ENDERECO
        // still pass through, and position -1 yields pfNenhuma with port and address both LPT1.
        QTest::newRow("generic entry") << QByteArray("ESTACAO=S\r\nIMPRESSORA=16\r\nPORTA=LPT2\r\nENDERECO=/dev/lp1\r\n") << 1
                                       << int(pfNenhuma) << "LPT2" << "/dev/lp1" << "";
        QTest::newRow("no model") << QByteArray("ESTACAO=S\r\nIMPRESSORA=-1\r\n") << 1 << int(pfNenhuma) << "LPT1" << "LPT1" << "";
        // Position 12 is pfEpson9pinos; with SPOOL=S the spool file is named from the operator
        // code in three digits, so operator 12 gives RX012.tmp.
        QTest::newRow("spool of operator 12") << QByteArray("ESTACAO=S\r\nIMPRESSORA=12\r\nSPOOL=S\r\nENDERECO=fila\r\n") << 12
                                              << int(pfEpson9pinos) << "LPT1" << "fila" << "RX012.tmp";
    }
    void settingsReachTheEngine()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, operatorCode);
        QFETCH(int, model);
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(QString, spool);
        SetupFixture f;
        QVERIFY(f.start());
        f.setOperator(QStringLiteral("Epson 9 pinos"), QString(), QStringLiteral("//servidor/epson"), QStringLiteral("N"));
        if (!ini.isEmpty())
            f.writeIni(ini);
        // Set after start, which logs in MASTER, so the spool file name uses this row's operator
        // code.
        Session::values().OperatorCode = operatorCode;
        TPrintFast pf;
        // A model no row expects, so every row proves configure replaced it.
        pf.setPrinterName(pfLadyII);
        QVERIFY(PrinterSetup::configure(pf));
        QCOMPARE(int(pf.PrinterName()), model);
        QCOMPARE(pf.PrinterPort(), port);
        QCOMPARE(pf.PrinterAdr(), address);
        QCOMPARE(pf.spool(), !spool.isEmpty());
        if (!spool.isEmpty()) {
            // The spool file lies under exeDir/Temp/ plus this test binary's base name, and
            // configure has to create that directory.
            const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
            QCOMPARE(pf.spoolFile(), f.inst.exeDir() + QStringLiteral("Temp/") + program + QLatin1Char('/') + spool);
            QVERIFY(QFileInfo(pf.spoolFile()).dir().exists());
        }
    }

    void aModelPositionThatIsNoNumberFailsTheSetUp()
    {
        SetupFixture f;
        QVERIFY(f.start());
        // A position that is not an integer makes configure return false after one message box
        // naming the value.
        f.writeIni("ESTACAO=S\r\nIMPRESSORA=epson\r\n");
        ScriptedMessages boxes;
        TPrintFast pf;
        QVERIFY(!PrinterSetup::configure(pf));
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("'epson' não é um valor inteiro válido")});
    }

    void savingForTheOperatorHandsTheSetUpBackToTheOperator()
    {
        SetupFixture f;
        QVERIFY(f.start());
        // ensureIni creates the file with every key present and empty, as the PORTA_CON check
        // shows.
        QVERIFY(PrinterSetup::ensureIni(f.inst.exeDir()));
        QCOMPARE(f.ini(QStringLiteral("PORTA_CON")), QString()); // every key made, empty
        PrinterSetup::Settings s;
        s.workstation = true;
        s.position = 27;
        s.address = QStringLiteral("/dev/usb/lp0");
        // Saved as the workstation's, position 27 reaches the engine as pfXerox3006.
        QVERIFY(PrinterSetup::saveWorkstation(f.inst.exeDir(), s));
        TPrintFast pf;
        QVERIFY(PrinterSetup::configure(pf));
        QCOMPARE(pf.PrinterName(), pfXerox3006);

        s.position = 22;
        s.address = QStringLiteral("laser");
        s.specialChars = true;
        // saveOperator writes ESTACAO=N and CARACTER from specialChars into the file, so the next
        // configure ignores the workstation entry and takes position 22 and the address from the
        // operator's record.
        QVERIFY(PrinterSetup::saveOperator(f.inst.exeDir(), s));
        QCOMPARE(f.ini(QStringLiteral("ESTACAO")), QStringLiteral("N"));
        QCOMPARE(f.ini(QStringLiteral("CARACTER")), QStringLiteral("S"));
        // The same engine is reused, so its model and address must be overwritten by this second
        // configure.
        QVERIFY(PrinterSetup::configure(pf));
        QCOMPARE(pf.PrinterName(), pfLazerJet1200);
        QCOMPARE(pf.PrinterAdr(), QStringLiteral("laser"));
    }

    // Each printer of the workstation keeps its own calibration, beside the
    // settings and whoever's settings rule; what cannot be kept is refused
    // and what is read back is always within the range.
    void calibrationOffsetsPerPrinter()
    {
        SetupFixture f;
        QVERIFY(f.start());
        const QString exe = f.inst.exeDir();
        f.writeIni("ESTACAO=S\r\nIMPRESSORA=12\r\nENDERECO=laser\r\n");
        ScriptedMessages boxes;
        // A printer with no calibration section reads as a default Offset.
        QCOMPARE(PrinterSetup::readOffset(exe, QStringLiteral("laser")), PrinterSetup::Offset());
        // Offsets are kept per printer name in a "CALIBRACAO <name>" section, even for
        // /dev/usb/lp0, which is not the configured address; values are rounded to two decimals
        // and written with a decimal point, so 1.254 is stored as 1.25.
        QVERIFY(PrinterSetup::saveOffset(exe, QStringLiteral("laser"), {1.254, -20}));
        QVERIFY(PrinterSetup::saveOffset(exe, QStringLiteral("/dev/usb/lp0"), {-0.5, 20}));
        QCOMPARE(PrinterSetup::readOffset(exe, QStringLiteral("laser")), (PrinterSetup::Offset{1.25, -20}));
        QCOMPARE(PrinterSetup::readOffset(exe, QStringLiteral("/dev/usb/lp0")), (PrinterSetup::Offset{-0.5, 20}));
        // Saving offsets leaves the settings section untouched.
        QCOMPARE(f.ini(QStringLiteral("ENDERECO")), QStringLiteral("laser"));
        IniFile file(PrinterSetup::iniFile(exe));
        QVERIFY(file.load());
        QCOMPARE(file.value(QStringLiteral("CALIBRACAO laser"), QStringLiteral("X")), QStringLiteral("1.25"));
        QCOMPARE(file.value(QStringLiteral("CALIBRACAO laser"), QStringLiteral("Y")), QStringLiteral("-20.00"));
        QCOMPARE(boxes.texts(), QStringList());

        // Bounds are inclusive ±20 mm (-20 was accepted above, 20.01 is not); names that are
        // empty, start with '[' or carry ']' and a line break, which could open another section,
        // are refused with one box each.
        const struct
        {
            const char *printer;
            double x, y;
            const char *message;
        } refused[] = {
            {"laser", 20.01, 0, "O deslocamento da calibração deve estar entre -20,00 e 20,00 mm."},
            {"laser", 0, -25, "O deslocamento da calibração deve estar entre -20,00 e 20,00 mm."},
            {"", 1, 1, "Nome de impressora inválido para a calibração: \"\"."},
            {"fila]\r\n[CONFIGURACOES", 1, 1, "Nome de impressora inválido para a calibração: \"fila]\r\n[CONFIGURACOES\"."},
            {"[x", 1, 1, "Nome de impressora inválido para a calibração: \"[x\"."},
        };
        for (const auto &r : refused) {
            boxes.clear();
            QVERIFY(!PrinterSetup::saveOffset(exe, QString::fromUtf8(r.printer), {r.x, r.y}));
            QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8(r.message)});
        }
        // No refused save changed the stored offset or the ESTACAO setting.
        QCOMPARE(PrinterSetup::readOffset(exe, QStringLiteral("laser")), (PrinterSetup::Offset{1.25, -20}));
        QCOMPARE(f.ini(QStringLiteral("ESTACAO")), QStringLiteral("S"));

        // A hand-edited file: the decimal comma is read; no number, or one out of range, is no offset.
        QFile edited(PrinterSetup::iniFile(exe));
        QVERIFY(edited.open(QIODevice::Append));
        // Exponent notation is accepted too: Y=1e1 reads as 10, while X=99 falls outside ±20 and
        // reads as 0.
        edited.write("[CALIBRACAO manual]\r\nX=-3,5\r\nY=abc\r\n[CALIBRACAO longe]\r\nX=99\r\nY=1e1\r\n");
        edited.close();
        QCOMPARE(PrinterSetup::readOffset(exe, QStringLiteral("manual")), (PrinterSetup::Offset{-3.5, 0}));
        QCOMPARE(PrinterSetup::readOffset(exe, QStringLiteral("longe")), (PrinterSetup::Offset{0, 10}));
    }

    // "CARACTER" belongs to the settings window: the set-up before a job
    // leaves the engine's & rule as the engine has it, from either source.
    void theSetUpLeavesTheAmpersandRuleAlone()
    {
        SetupFixture f;
        QVERIFY(f.start());
        f.setOperator(QStringLiteral("Epson 9 pinos"), QString(), QStringLiteral("/dev/null"), QStringLiteral("N"));
        // Covers both sources: ESTACAO=N takes the operator's Epson, and position 12 in the file
        // gives the same model, with CARACTER set either way.
        for (const QByteArray &ini : {QByteArray("ESTACAO=N\r\nCARACTER=S\r\n"),
                                      QByteArray("ESTACAO=S\r\nIMPRESSORA=12\r\nCARACTER=S\r\n"),
                                      QByteArray("ESTACAO=S\r\nIMPRESSORA=12\r\nCARACTER=N\r\n")}) {
            f.writeIni(ini);
            // An empty rule and "S" must both come out of configure unchanged.
            for (const QString &engineRule : {QString(), QStringLiteral("S")}) {
                TPrintFast pf;
                pf.setCaracterEspecial(engineRule);
                QVERIFY(PrinterSetup::configure(pf));
                QCOMPARE(pf.PrinterName(), pfEpson9pinos);
                QCOMPARE(pf.CaracterEspecial(), engineRule);
            }
        }
    }
};

REMETIX_TEST(PrinterSetupTest)

#include "PrinterSetupTest.moc"
