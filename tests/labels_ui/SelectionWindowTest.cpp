#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "labels/LabelLog.h"
#include "labels_ui/UniCfEtq.h"
#include "labels_ui/UniImpEtq.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The demo installation, its company open as the program opens it.
class DemoSession
{
public:
    bool start()
    {
        if (runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--demo"),
                    QStringLiteral("--data-root"), inst.dataRoot()})
                .exitCode
            != 0)
            return false;
        global = loginMaster(inst);
        if (!global)
            return false;
        SessionValues &s = Session::values();
        s.CompanyCode = s.CentralCode = 1;
        s.CompanyDir = s.CentralDir = inst.tabelasDir() + QStringLiteral("001/");
        TTabEmpresa::replace(new TTabEmpresa);
        return TTabEmpresa::instance()->create(1, 0);
    }
    ~DemoSession()
    {
        OpenTableRegister::renew();
        TTabEmpresa::replace(nullptr);
        global.reset();
        Session::reset();
    }
    LabelModel model(const QString &name) const
    {
        Table t;
        t.setDirectory(inst.tabelasDir());
        t.setTableName(QStringLiteral("Tbetq"));
        t.open();
        return t.locate(QStringLiteral("nom_etq"), {name}) ? LabelModel::fromTable(t) : LabelModel();
    }
    QByteArray printed() const
    {
        QFile f(inst.dataRoot() + QStringLiteral("impressora.prn"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempInstallation inst;
    std::unique_ptr<TTabPadroes> global;
};

} // namespace

class SelectionWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // The same filters in the window and on the command line print the same bytes.
    void windowAndCommandLinePrintAlike()
    {
        DemoSession d;
        QVERIFY(d.start());
        ScriptedMessages boxes;
        TForCfEtq window(d.model(QStringLiteral("ETIQUETA 3 COLUNAS")));
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.setPageWait(false);
        window.edit(QStringLiteral("Ed_Nome"))->setText(QStringLiteral(" A"));
        window.edit(QStringLiteral("Ed_Dia1Cad"))->setText(QStringLiteral("1"));
        window.edit(QStringLiteral("Ed_Mes1Cad"))->setText(QStringLiteral("3"));
        window.edit(QStringLiteral("Ed_Dia2Cad"))->setText(QStringLiteral("15"));
        window.edit(QStringLiteral("Ed_Mes2Cad"))->setText(QStringLiteral("10"));
        window.SpEd_1->setValue(5);
        window.SpEd_2->setValue(180);
        window.RbCodigo->setChecked(true);
        window.check(QStringLiteral("Cb_FormCont"))->setChecked(false);
        window.BtCfEtq1Click();
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(window.BtCfEtq1->isEnabled() && window.Gb_Inf->isEnabled());
        const QByteArray fromWindow = d.printed();
        QVERIFY(fromWindow.size() > 200);

        const CliRun cli = runCli({QStringLiteral("--exe-dir"), d.inst.exeDir(), QStringLiteral("labels"), QStringLiteral("--data-root"), d.inst.dataRoot(), QStringLiteral("--company"),
                                   QStringLiteral("001"), QStringLiteral("--model"), QStringLiteral("ETIQUETA 3 COLUNAS"),
                                   QStringLiteral("--name"), QStringLiteral(" A"), QStringLiteral("--registered-from"),
                                   QStringLiteral("1/3/"), QStringLiteral("--registered-to"), QStringLiteral("15/10/"),
                                   QStringLiteral("--code-from"), QStringLiteral("5"), QStringLiteral("--code-to"),
                                   QStringLiteral("180"), QStringLiteral("--order"), QStringLiteral("codigo"),
                                   QStringLiteral("--no-continuous"), QStringLiteral("--no-page-wait")});
        QVERIFY2(cli.exitCode == 0, qPrintable(cli.err));
        QVERIFY2(cli.out.contains(QString::fromUtf8("etiquetas,")), qPrintable(cli.out + cli.err));
        QCOMPARE(d.printed(), fromWindow);
        // Both runs logged, each with the same lines but the time.
        const QString log = LabelLog::read(Session::values().CompanyDir);
        QCOMPARE(log.count(QStringLiteral("NOME:  A\r\nDATA DE CADASTRO: 1 / 3 /  a 15 / 10 / \r\nCÓDIGOS: 5 a 180\r\n")), 2);

        const CliRun none = runCli({QStringLiteral("--exe-dir"), d.inst.exeDir(), QStringLiteral("labels"), QStringLiteral("--data-root"), d.inst.dataRoot(), QStringLiteral("--company"),
                                    QStringLiteral("001"), QStringLiteral("--model"), QStringLiteral("ETIQUETA 1 COLUNA"),
                                    QStringLiteral("--route"), QStringLiteral("A\" OR \"1\"=\"1")});
        QCOMPARE(none.exitCode, 2);
        QVERIFY(none.err.contains(QStringLiteral("Não existem registros nas condições especificadas!")));
    }

    // Closing the window while its run goes stops the run; the window goes
    // only once the run has returned, and a bad date stops before printing.
    void closingWaitsForTheRun()
    {
        DemoSession d;
        QVERIFY(d.start());
        ScriptedMessages boxes;
        QPointer<TForCfEtq> window = new TForCfEtq(d.model(QStringLiteral("ETIQUETA 1 COLUNA")));
        window->setPageWait(false);
        window->edit(QStringLiteral("Ed_Dia1Aniv"))->setText(QStringLiteral("31"));
        window->edit(QStringLiteral("Ed_Mes1Aniv"))->setText(QStringLiteral("2"));
        window->edit(QStringLiteral("Ed_Ano1Aniv"))->setText(QStringLiteral("1960"));
        window->edit(QStringLiteral("Ed_Dia2Aniv"))->setText(QStringLiteral("1"));
        window->edit(QStringLiteral("Ed_Mes2Aniv"))->setText(QStringLiteral("3"));
        window->edit(QStringLiteral("Ed_Ano2Aniv"))->setText(QStringLiteral("1990"));
        window->BtCfEtq1Click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Dia inválido!")});
        QVERIFY(d.printed().isEmpty());
        for (int b = 0; b < 6; ++b)
            window->edit(QStringLiteral("Ed_%1%2Aniv").arg(QLatin1String(b % 3 == 0 ? "Dia" : b % 3 == 1 ? "Mes" : "Ano")).arg(b / 3 + 1))->clear();

        bool sawRunning = false;
        QTimer::singleShot(0, [&] {
            sawRunning = window && window->running() && !window->BtCfEtq1->isEnabled();
            window->close();
            QVERIFY(window);
        });
        window->BtCfEtq1Click();
        QVERIFY(sawRunning);
        QTRY_VERIFY(!window);
        const QByteArray printed = d.printed();
        QVERIFY(!printed.isEmpty());
        QVERIFY(printed.count("\r\n") < 200 * 5);
    }
};

REMETIX_TEST(SelectionWindowTest)
#include "SelectionWindowTest.moc"
