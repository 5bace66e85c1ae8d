/*
 * Exercises the printer settings window TForImp and the progress window TForImpEtq that a
 * LabelPrint run opens. With Cb_ConImp checked, the ini's ESTACAO is S and the printer and address
 * are read from the ini; unchecked, ESTACAO is N and they come back from the operator's
 * preferences. Each settings window is scoped so that it is destroyed before the files are read,
 * and a fresh window checks what it loads. The progress tests act from timers and signals, because
 * LabelPrint::print returns only when its run ends.
 */
#include "LabelsUiFixture.h"

#include "labels/LabelTestSupport.h"
#include "labels_ui/UniImp.h"
#include "labels_ui/UniImpEtq.h"
#include "core/IniFile.h"
#include "core/OperatorService.h"
#include "labels/PrinterSetup.h"
#include "printing/TPrintFast.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Reads one key of section CONFIGURACOES from the printer ini beside the executable. The file is
// loaded anew on each call, so it sees what the last window wrote.
QString iniValue(const LabelsUiFixture &f, const QString &key)
{
    IniFile ini(PrinterSetup::iniFile(f.inst.exeDir()));
    ini.load();
    return ini.value(QStringLiteral("CONFIGURACOES"), key);
}

// Returns the visible progress window among the top-level widgets, or null while none is shown;
// the run creates that window, so the test must find it this way.
TForImpEtq *progressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TForImpEtq *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

} // namespace

// The printer settings window's round trip, and the progress window's pause
// and stop over a running print.
class PrinterWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void settingsRoundTrip()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        {
            TForImp w;
            // A missing file is made with every key.
            QCOMPARE(iniValue(f, QStringLiteral("IMPRESSORA_CON")), QString());
            QVERIFY(w.Cb_Porta->findText(QStringLiteral("LPT3")) >= 0);
            QVERIFY(w.Cb_Porta->isEditable() && w.Cb_Enderecos->isEditable());
            QCOMPARE(w.Cb_Imp->count(), 29);
            w.Cb_ConImp->setChecked(true);
            w.Cb_Imp->setCurrentText(QStringLiteral("Rima"));
            w.Cb_Porta->setCurrentText(QStringLiteral("LPT2"));
            w.Cb_Enderecos->setCurrentText(QStringLiteral("/tmp/etiquetas.prn"));
            w.Cb_Spool->setChecked(true);
            w.cb_caracter->setChecked(true);
            w.Ed_CalX->setValue(1.25);
            w.Ed_CalY->setValue(-0.5);
            w.BtImp1Click();
        }
        // Calibration is kept per address: these offsets are read back under /tmp/etiquetas.prn.
        QCOMPARE(PrinterSetup::readOffset(f.inst.exeDir(), QStringLiteral("/tmp/etiquetas.prn")), (PrinterSetup::Offset{1.25, -0.5}));
        QCOMPARE(iniValue(f, QStringLiteral("ESTACAO")), QStringLiteral("S"));
        // The printer is stored as 24, not by its name Rima.
        QCOMPARE(iniValue(f, QStringLiteral("IMPRESSORA")), QStringLiteral("24"));
        QCOMPARE(iniValue(f, QStringLiteral("ENDERECO")), QStringLiteral("/tmp/etiquetas.prn"));
        {
            TForImp w;
            QCOMPARE(w.Cb_Imp->currentText(), QStringLiteral("Rima"));
            QCOMPARE(w.Cb_Porta->currentText(), QStringLiteral("LPT2"));
            QCOMPARE(w.Cb_Enderecos->currentText(), QStringLiteral("/tmp/etiquetas.prn"));
            QVERIFY(w.Cb_ConImp->isChecked() && w.Cb_Spool->isChecked() && !w.Cb_Vei->isChecked());
            QCOMPARE(w.Ed_CalX->value(), 1.25);
            QCOMPARE(w.Ed_CalY->value(), -0.5);
            // Back to the operator's own settings.
            w.Cb_ConImp->setChecked(false);
            w.Cb_Imp->setCurrentText(QStringLiteral("Lexmark Z11"));
            w.Cb_Enderecos->setCurrentText(QStringLiteral("laser"));
            // Each printer its own calibration: the boxes follow the printer named.
            QCOMPARE(w.Ed_CalX->value(), 0.0);
            w.Ed_CalY->setValue(2);
            w.BtImp1Click();
        }
        // Unchecking Cb_ConImp writes ESTACAO N and sends printer, address and spool to the
        // operator's preferences; spool is still S from the first window.
        QCOMPARE(iniValue(f, QStringLiteral("ESTACAO")), QStringLiteral("N"));
        OperatorService::Preferences p;
        QVERIFY(OperatorService::readPreferences(&p));
        QCOMPARE(p.printer, QStringLiteral("Lexmark Z11"));
        QCOMPARE(p.address, QStringLiteral("laser"));
        QCOMPARE(p.spool, QStringLiteral("S"));
        TForImp again;
        QVERIFY(!again.Cb_ConImp->isChecked());
        QCOMPARE(again.Cb_Imp->currentText(), QStringLiteral("Lexmark Z11"));
        QCOMPARE(again.Cb_Enderecos->currentText(), QStringLiteral("laser"));
        QCOMPARE(again.Ed_CalY->value(), 2.0);
        // Saving the operator's printer leaves the offsets under /tmp/etiquetas.prn untouched, and
        // going back to that address reloads 1.25.
        QCOMPARE(PrinterSetup::readOffset(f.inst.exeDir(), QStringLiteral("/tmp/etiquetas.prn")), (PrinterSetup::Offset{1.25, -0.5}));
        again.Cb_Enderecos->setCurrentText(QStringLiteral("/tmp/etiquetas.prn"));
        QCOMPARE(again.Ed_CalX->value(), 1.25);
    }

    // Tab acts as Enter, Enter goes down the lists and from the spool box
    // to the cheque printer's port.
    void settingsKeysMoveOn()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForImp w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Sends a plain key event straight to the focus widget, so the window's own key handling
        // decides where the focus goes next.
        const auto press = [](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        };
        // An editable combo's focus sits on its line edit, so the combo's name is reported
        // instead.
        const auto at = [] {
            QWidget *focus = QApplication::focusWidget();
            if (focus && qobject_cast<QComboBox *>(focus->parentWidget()))
                focus = focus->parentWidget();
            return focus ? focus->objectName() : QString();
        };
        w.Cb_Imp->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(at(), QStringLiteral("Cb_Porta"));
        press(Qt::Key_Tab);
        QCOMPARE(at(), QStringLiteral("Cb_Enderecos"));
        press(Qt::Key_Return);
        QCOMPARE(at(), QStringLiteral("Cb_Spool"));
        press(Qt::Key_Return);
        // Return on the spool box switches Pagina to its second page and focuses the cheque port
        // box.
        QCOMPARE(w.Pagina->currentIndex(), 1);
        QCOMPARE(at(), QStringLiteral("Cb_PortasCheque"));
    }

    // While its run goes the progress window comes back to the front when
    // another child window is activated; once the run is over it does not.
    void progressWindowStaysInFront()
    {
        QMdiArea area;
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        auto *progress = new TForImpEtq;
        QMdiSubWindow *own = area.addSubWindow(progress);
        own->show();
        QMdiSubWindow *other = area.addSubWindow(new QWidget);
        other->show();
        TPrintFast pf;
        LabelTextStep run(pf, labelModel(1, 5.0, 0, 0, 1, 0), {});
        progress->attach(&run);
        area.setActiveSubWindow(own);
        area.setActiveSubWindow(other);
        // While the run is attached, activating the other child brings the progress window back,
        // and QTRY_COMPARE waits for it.
        QTRY_COMPARE(area.activeSubWindow(), own);
        progress->finished();
        area.setActiveSubWindow(other);
        // After finished, 20 ms of events pass and the other child stays active.
        QTest::qWait(20);
        QCOMPARE(area.activeSubWindow(), other);
    }

    void progressWindowPausesAndStopsTheRun()
    {
        JobRecorder printer;
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        LabelClientList source(numbered(6));
        LabelRun::Options options;
        options.pageWait = false;
        options.continuousForm = false;
        QStringList seen;
        QPointer<TForImpEtq> window;
        const auto look = [&] {
            seen << window->windowTitle() + QLatin1Char('|') + window->BtPausar->text() + QLatin1Char('|')
                        + QString::number(window->ProgressBar1->value());
        };
        // Pause at the first moment the run lets events through, go on from
        // inside the pause, and close the window at the next label.
        QTimer::singleShot(0, [&] {
            // Runs at the run's first pass through the event loop, when the bar shows 16 with one
            // of six labels done, and presses pause.
            window = progressWindow();
            QVERIFY(window);
            look();
            window->BtPausar->click();
            // This nested timer fires inside the pause's own event loop, where the title says
            // paused and the button reads &Continuar; clicking again resumes.
            QTimer::singleShot(0, [&] {
                look();
                window->BtPausar->click();
                // At the next label, with the bar at 33, close returns false but asks the run to
                // stop.
                QObject::connect(window->ProgressBar1, &QProgressBar::valueChanged, window, [&] {
                    look();
                    QVERIFY(!window->close()); // closing asks the run to stop and waits for it
                });
            });
        });
        const LabelRun::Outcome outcome = LabelPrint::print(pf, labelModel(1, 5.0, 0, 0, 1, 0), source, options, nullptr);
        QCOMPARE(outcome, LabelRun::Outcome::Cancelled);
        // 16 and 33 are consistent with one and two of six labels as whole percentages.
        QCOMPARE(seen, (QStringList{QStringLiteral("Imprimindo Etiquetas|&Pausar|16"),
                                    QStringLiteral("Imprimindo Etiquetas ( Pausado )|&Continuar|16"),
                                    QStringLiteral("Imprimindo etiquetas|&Pausar|33")}));
        // The pause delivered the first job; the stop ejected the second.
        QCOMPARE(printer.jobs.size(), 2);
        // The second job holds the first client only and ends with a form feed.
        QVERIFY(printer.jobs.at(1).contains("CLIENTE 1") && !printer.jobs.at(1).contains("CLIENTE 2"));
        QVERIFY(printer.jobs.at(1).endsWith('\x0c'));
        // Deferred deletes are flushed so the QPointer can show that the window was deleted once
        // the run ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }
};

REMETIX_TEST(PrinterWindowsTest)

#include "PrinterWindowsTest.moc"
