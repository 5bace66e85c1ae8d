/*
 * Drives the company register window TForEmp through its buttons and boxes on a fresh installation
 * per test. Messages and the search dialog are scripted, so nothing waits for a user. Each test
 * seeds companies through the fixture, opens the window and acts through named widgets. It then
 * checks both the window state and the records read back through the fixture's own cursor. In
 * these checks BtEmp1 starts an insert, BtEmp2 a change, BtEmp3 a delete and BtEmp4 a selection,
 * while BtEmp6 saves and BtEmp8 abandons.
 */
#include "CompanyFixture.h"

#include "companies_ui/CompanyRegister.h"
#include "companies_ui/UniEmp.h"
#include "core/DataDictionary.h"
#include "core/RegisterServices.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// Records each search it is asked for as caption|fields|titles|key, the form
// accountantAndLevelLookups compares against, and returns answer instead of showing a dialog;
// seam_ is built on this object and lives exactly as long as it does.
class ScriptedSelection : public SelectionDialog
{
public:
    ScriptedSelection() : seam_(*this) {}
    QVariantList select(const QString &caption, Table &, const QStringList &fields, const QStringList &titles, bool,
                        const QString &key) override
    {
        asked << caption + QLatin1Char('|') + fields.join(QLatin1Char(',')) + QLatin1Char('|') + titles.join(QLatin1Char(','))
                + QLatin1Char('|') + key;
        return answer;
    }
    QStringList asked;
    QVariantList answer;

private:
    ScopedSeam<SelectionDialog> seam_;
};

} // namespace

class CompanyRegisterTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CompanyFixture> fx;
    std::unique_ptr<TForEmp> window;

    TForEmp &open()
    {
        window = std::make_unique<TForEmp>();
        // The unique_ptr owns the window, so delete-on-close is turned off; otherwise closing it
        // would delete a widget the pointer still deletes in cleanup.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        window->activateWindow();
        // Making it the active window lets setFocus in enterIn take effect, so focused() reports
        // the box that really has focus.
        QApplication::setActiveWindow(window.get());
        return *window;
    }
    QLineEdit *edit(const char *name) { return window->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QComboBox *combo(const char *name) { return window->findChild<QComboBox *>(QString::fromLatin1(name)); }
    void click(const char *name) { window->button(QString::fromLatin1(name))->click(); }
    // Leaves the box the way the checks listen to: with Enter.
    void enterIn(const char *name, const QString &text)
    {
        // setFocus comes first and Return last because the box's checks run when Enter leaves it;
        // a plain setText, as in the "typed past the box" step, skips them.
        QLineEdit *e = edit(name);
        e->setFocus();
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    QString focused() const
    {
        // Empty when no widget has focus.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    // Positions the register on code and starts a change.
    void change(int code)
    {
        // Moving the global TbEmp cursor is what positions the window, which shows that table's
        // current record.
        Table &t = fx->global().TbEmp;
        QVERIFY(t.locate(QStringLiteral("cod_emp"), {code}));
        click("BtEmp2");
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
    }

private slots:
    void init()
    {
        // Each test gets its own installation and MASTER login; cleanup drops the window before
        // the fixture, so the window goes while the session and tables it uses still exist.
        fx = std::make_unique<CompanyFixture>();
        QVERIFY(fx->start());
    }
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    void codeBoxRefusesBadAndTakenCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << "0" << QString::fromUtf8("Código inválido!");
        QTest::newRow("letters") << "AB" << QString::fromUtf8("Código inválido!");
        // Code 3 is taken by the company the test adds; the "free" row expects no message at all.
        QTest::newRow("taken") << "3" << QString::fromUtf8("Código já cadastrado!");
        QTest::newRow("free") << "4" << QString();
    }
    void codeBoxRefusesBadAndTakenCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        fx->addCompany(3, QStringLiteral("TRES"));
        ScriptedMessages messages;
        open();
        click("BtEmp1");
        QCOMPARE(window->pages()->currentWidget(), window->fichaPage());
        QCOMPARE(focused(), QStringLiteral("Ed_Codigo"));
        enterIn("Ed_Codigo", code);
        QCOMPARE(messages.lastText(), message);
        // A refused code keeps focus in Ed_Codigo; an accepted one moves it on to Ed_Nome.
        QCOMPARE(focused(), message.isEmpty() ? QStringLiteral("Ed_Nome") : QStringLiteral("Ed_Codigo"));
    }

    void newCompanyGetsItsDirectoryAndDefaults()
    {
        ScriptedMessages messages;
        open();
        click("BtEmp1");
        enterIn("Ed_Codigo", QStringLiteral("5"));
        // Typed in lower case, the name is stored in upper case; the 14 digits put in Ed_Cgc come
        // back as 11.222.333/0001-81.
        edit("Ed_Nome")->setText(QStringLiteral("acme ltda"));
        window->findChild<QPlainTextEdit *>(QStringLiteral("Ed_Obs"))->setPlainText(QStringLiteral("linha 1\nlinha 2"));
        edit("Ed_Cgc")->setText(QStringLiteral("11222333000181"));
        click("BtEmp6");
        // On failure the message lists every shown text joined by '|'.
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // On a server the company is its record and tables there: no folder.
        QCOMPARE(QFileInfo(fx->companyDir(5)).isDir(), !TestEngine::server());
        QCOMPARE(fx->stored(5, QStringLiteral("nom_emp")).toString(), QStringLiteral("ACME LTDA"));
        // puloli_emp, cep_emp, djc_emp and fxa_emp were never typed, so these checks pin the
        // values a new record gets without input.
        QCOMPARE(fx->stored(5, QStringLiteral("puloli_emp")).toString(), QStringLiteral("1/8"));
        QCOMPARE(fx->stored(5, QStringLiteral("obs_emp")).toString(), QStringLiteral("linha 1\nlinha 2"));
        QCOMPARE(fx->stored(5, QStringLiteral("cgc_emp")).toString(), QStringLiteral("11.222.333/0001-81"));
        QVERIFY(fx->stored(5, QStringLiteral("cep_emp")).toString().isEmpty());
        QVERIFY(fx->stored(5, QStringLiteral("djc_emp")).isNull());
        QCOMPARE(fx->stored(5, QStringLiteral("fxa_emp")).toDouble(), 0.0);
        const QString cfg = fx->stored(5, QStringLiteral("cfg_emp")).toString();
        QCOMPARE(cfg.size(), 87);
        // Indices 4 and 5 are 'S' here, although a fresh CompanyOptions::forNewCompany has its
        // only 'S' at index 6.
        QCOMPARE(cfg.left(7), QStringLiteral("NNNNSSS"));
        QCOMPARE(cfg.mid(21, 1), QStringLiteral("B"));
        // Ready for the next company.
        QCOMPARE(window->mode(), RegisterWindow::Mode::Insert);
        QVERIFY(edit("Ed_Codigo")->isEnabled());
        QVERIFY(edit("Ed_Codigo")->text().isEmpty());
        QCOMPARE(focused(), QStringLiteral("Ed_Codigo"));
        QCOMPARE(fx->global().TbEmp.indexFieldNames(), QStringLiteral("nom_emp"));

        // The same code again, typed past the box: refused at "&Ok".
        edit("Ed_Codigo")->setText(QStringLiteral("5"));
        edit("Ed_Nome")->setText(QStringLiteral("OUTRA"));
        click("BtEmp6");
        QCOMPARE(messages.lastText(), QString::fromUtf8("Código já cadastrado!"));
        // The refused save leaves the stored name of company 5 as it was.
        QCOMPARE(fx->stored(5, QStringLiteral("nom_emp")).toString(), QStringLiteral("ACME LTDA"));
    }

    // The codes behind the name boxes go with the names: a new company
    // started while a branch was shown gets no head office, central
    // company or accountant of that branch.
    void newCompanyTakesNoCodesOfTheRecordShownBefore()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"), 1, 1);
        Table &t = fx->global().TbEmp;
        t.refresh();
        ScriptedMessages messages;
        open();
        // Showing company 2, a branch of 1 with central 1, fills the name boxes and the codes
        // behind them from that record.
        QVERIFY(t.locate(QStringLiteral("cod_emp"), {2}));
        QCOMPARE(edit("Ed_Matriz")->text(), QStringLiteral("UM"));
        click("BtEmp1");
        enterIn("Ed_Codigo", QStringLiteral("7"));
        edit("Ed_Nome")->setText(QStringLiteral("SETE"));
        click("BtEmp6");
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // Zero here means no head office or central was carried over from company 2.
        QCOMPARE(fx->stored(7, QStringLiteral("mat_emp")).toInt(), 0);
        QCOMPARE(fx->stored(7, QStringLiteral("cen_emp")).toInt(), 0);
    }

    void nameIsRequiredAndFichaCannotBeLeftWithout()
    {
        ScriptedMessages messages;
        open();
        click("BtEmp1");
        enterIn("Ed_Codigo", QStringLiteral("8"));
        // Trying to leave the ficha page before a name is typed is refused and the page stays;
        // once Ed_Nome has text, moving to page 2 is allowed.
        window->pages()->setCurrentIndex(0);
        QCOMPARE(messages.lastText(), QString::fromUtf8("Nome da empresa é obrigatório!"));
        QCOMPARE(window->pages()->currentWidget(), window->fichaPage());
        edit("Ed_Nome")->setText(QStringLiteral("OITO"));
        window->pages()->setCurrentIndex(2);
        QCOMPARE(window->pages()->currentIndex(), 2);
    }

    void headOfficeAndCentralRefusals_data()
    {
        QTest::addColumn<int>("company");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("own head office") << 4 << "Ed_Matriz" << "4"
                                         << QString::fromUtf8("Não é possível informar a própria empresa como sua matriz!");
        QTest::newRow("branch as head office")
            << 4 << "Ed_Matriz" << "2"
            << QString::fromUtf8("A empresa informada é filial de outra empresa e\r\nportanto não pode ser indicada como matriz!");
        QTest::newRow("own central by name") << 4 << "Ed_Central" << "QUA"
                                             << QString::fromUtf8("Não é possível informar a própria empresa como sua centralizadora!");
        QTest::newRow("centralised as central")
            << 4 << "Ed_Central" << "3"
            << QString::fromUtf8("A empresa informada já está centralizando seus cadastros\r\nem outra empresa e portanto não pode ser indicada como Central!");
        QTest::newRow("central given a central")
            << 1 << "Ed_Central" << "4"
            << QString::fromUtf8("Esta empresa é central de outra empresa.\r\nUma empresa central não pode utilizar outra empresa central!");
        QTest::newRow("unknown") << 4 << "Ed_Matriz" << "99" << QString::fromUtf8("Empresa não encontrada!");
        // The box takes a code or the start of a name: "UM" resolves to company 1, and "QUA" in
        // the row above resolves to QUATRO, company 4 itself.
        QTest::newRow("head office by name") << 4 << "Ed_Matriz" << "UM" << QString();
    }
    void headOfficeAndCentralRefusals()
    {
        QFETCH(int, company);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The seed makes 1 plain, 2 a branch of 1, 3 centralised in 1 and 4 plain. So 2 cannot be
        // a head office and 3 cannot be a central. Company 1, being 3's central, cannot take 4 as
        // its own central.
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"), 1);
        fx->addCompany(3, QStringLiteral("TRES"), 0, 1);
        fx->addCompany(4, QStringLiteral("QUATRO"));
        ScriptedMessages messages;
        open();
        change(company);
        enterIn(box.toLatin1().constData(), text);
        QCOMPARE(messages.lastText(), message);
        // The lookups search TbEmp, yet the cursor must still be on the company being changed
        // afterwards.
        QCOMPARE(fx->global().TbEmp.asInt(QStringLiteral("cod_emp")), company);
        if (message.isEmpty()) {
            QCOMPARE(edit("Ed_Matriz")->text(), QStringLiteral("UM"));
            click("BtEmp6");
            QCOMPARE(fx->stored(4, QStringLiteral("mat_emp")).toInt(), 1);
        } else {
            // Each refusal hands focus back to the box that was typed in.
            QCOMPARE(focused(), box);
        }
    }

    // Another computer makes this company a central while its own central
    // is being chosen: the save is refused and the form stays as typed.
    void centralRefusedAtSaveWhenTheCompanyBecameACentral()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"));
        fx->addCompany(4, QStringLiteral("QUATRO"));
        ScriptedMessages messages;
        open();
        change(1);
        enterIn("Ed_Central", QStringLiteral("4"));
        QCOMPARE(edit("Ed_Central")->text(), QStringLiteral("QUATRO"));
        // A separate cursor posts cen_emp = 1 on company 2 after the central was accepted, so at
        // save time company 1 is already a central.
        Table elsewhere;
        elsewhere.setDirectory(fx->installation().tabelasDir());
        elsewhere.setTableName(QStringLiteral("TbEmp"));
        elsewhere.open();
        QVERIFY(elsewhere.locate(QStringLiteral("cod_emp"), {2}));
        elsewhere.edit();
        elsewhere.setValue(QStringLiteral("cen_emp"), 1);
        elsewhere.post();
        click("BtEmp6");
        QCOMPARE(messages.lastText(),
                 QString::fromUtf8("Esta empresa é central de outra empresa.\r\nUma empresa central não pode utilizar outra empresa central!"));
        // The refused save writes nothing, keeps Change mode and leaves QUATRO in the box.
        QCOMPARE(fx->stored(1, QStringLiteral("cen_emp")).toInt(), 0);
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
        QCOMPARE(edit("Ed_Central")->text(), QStringLiteral("QUATRO"));
    }

    void boxesOfCentralAndHeadOfficeFollowTheRecord()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"), 1, 1);
        ScriptedMessages messages;
        open();
        change(2);
        // Changing branch 2 disables the central box and enables the head-office one; changing
        // company 1, head office and central of 2, does the opposite and also disables its code
        // box.
        QVERIFY(!edit("Ed_Central")->isEnabled());
        QVERIFY(edit("Ed_Matriz")->isEnabled());
        QCOMPARE(edit("Ed_Central")->text(), QStringLiteral("UM"));
        click("BtEmp8");
        // change(1) writes ass_opr = 1 into company 1's stored record, which the abandon below
        // resets to 0.
        change(1);
        QVERIFY(edit("Ed_Central")->isEnabled());
        QVERIFY(!edit("Ed_Matriz")->isEnabled());
        QVERIFY(!edit("Ed_Codigo")->isEnabled());
        // Abandoning gives the record's claim back.
        QCOMPARE(fx->stored(1, QStringLiteral("ass_opr")).toInt(), 1);
        click("BtEmp8");
        QCOMPARE(fx->stored(1, QStringLiteral("ass_opr")).toInt(), 0);
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(window->pages()->currentWidget(), window->tablePage());
    }

    void accountantAndLevelLookups()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        Table &ctd = fx->global().TbCtd;
        ScriptedMessages messages;
        ScriptedSelection selection;
        open();
        // Opening the window opens TbCtd, so the accountant is appended only after open().
        QVERIFY(ctd.isOpen());
        ctd.append();
        ctd.setValue(QStringLiteral("cod_ctd"), 40);
        ctd.setValue(QStringLiteral("nom_ctd"), QStringLiteral("MARIA"));
        ctd.post();
        change(1);
        // A code is looked up directly and asks no search. A name such as JOSE opens the search
        // once with the caption, fields, titles and key shown, and the scripted answer 40 puts
        // MARIA back in the box.
        enterIn("Ed_Contabilista", QStringLiteral("40"));
        QCOMPARE(edit("Ed_Contabilista")->text(), QStringLiteral("MARIA"));
        QVERIFY(selection.asked.isEmpty());
        selection.answer = {40};
        enterIn("Ed_Contabilista", QStringLiteral("JOSE"));
        QCOMPARE(selection.asked, QStringList{QString::fromUtf8("Pesquisa de Contadores|cod_ctd,nom_ctd|Código,Nome|cod_ctd")});
        QCOMPARE(edit("Ed_Contabilista")->text(), QStringLiteral("MARIA"));
        // Level 77 is refused with focus kept in the box; level 0 is accepted without a message.
        enterIn("Ed_Nivel", QStringLiteral("77"));
        QCOMPARE(messages.lastText(), QString::fromUtf8("Nivel não encontrado!"));
        QCOMPARE(focused(), QStringLiteral("Ed_Nivel"));
        messages.clear();
        enterIn("Ed_Nivel", QStringLiteral("0"));
        QVERIFY(messages.shown().isEmpty());
        click("BtEmp6");
        // Saving stores the accountant's code, not the name shown in the box.
        QCOMPARE(fx->stored(1, QStringLiteral("ctd_emp")).toInt(), 40);
    }

    void nonTaxpayerWithoutIssqnIsRefused()
    {
        ScriptedMessages messages;
        open();
        click("BtEmp1");
        enterIn("Ed_Codigo", QStringLiteral("6"));
        edit("Ed_Nome")->setText(QStringLiteral("SEIS"));
        QComboBox *type = combo("cbTipoEmpresa");
        // Choosing the non-taxpayer type and calling cbTipoEmpresaExit sets IPI to
        // non-contributor, keeps ISSQN as contributor and disables the ICMS rate at 0.
        type->setCurrentIndex(type->findText(QString::fromUtf8("Não Contribuinte")));
        window->cbTipoEmpresaExit();
        QCOMPARE(combo("Cb_IPI")->currentText(), QString::fromUtf8("Não contribuinte"));
        QCOMPARE(combo("Cb_ISSQN")->currentText(), QStringLiteral("Contribuinte"));
        QVERIFY(!edit("Ed_AliqICMS")->isEnabled());
        QCOMPARE(edit("Ed_AliqICMS")->text(), QStringLiteral("0"));
        // Index 1 of Cb_ISSQN disables the ISSQN rate. With both modalities out, the save is
        // refused, the Complemento page is shown and no record is written.
        combo("Cb_ISSQN")->setCurrentIndex(1);
        QVERIFY(!edit("Ed_AliqISSQN")->isEnabled());
        click("BtEmp6");
        QCOMPARE(messages.lastText(), QString::fromUtf8("Não é possível cadastrar empresa sem informar a modalidade\r\n"
                                                        "junto ao estado ou município!"));
        QCOMPARE(window->pages()->tabText(window->pages()->currentIndex()), QStringLiteral("Complemento"));
        QVERIFY(!fx->companyExists(6));
        combo("Cb_ISSQN")->setCurrentIndex(0);
        click("BtEmp6");
        // Type '0' is stored as chosen, and cfg indices 4 and 5 read "SN".
        QCOMPARE(fx->stored(6, QStringLiteral("tip_emp")).toString(), QStringLiteral("0"));
        QCOMPARE(fx->stored(6, QStringLiteral("cfg_emp")).toString().mid(4, 2), QStringLiteral("SN"));
    }

    void deleteRefusesWorkingAndCentralCompanies()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"), 0, 1);
        // Company 2 is the working company and company 1 is 2's central, so each delete is refused
        // for a different reason.
        QVERIFY(fx->work(2));
        ScriptedMessages messages;
        open();
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {2}));
        click("BtEmp3");
        QCOMPARE(messages.lastText(), QString::fromUtf8("Impossível excluir a empresa em uso!"));
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {1}));
        click("BtEmp3");
        QCOMPARE(messages.lastText(), QString::fromUtf8("Esta empresa está apontada como empresa central de outra.\r\n"
                                                        "Exclusão impossível!"));
        // The central refusal is shown as information, and neither record is removed.
        QCOMPARE(messages.shown().last().icon, MsgIcon::Information);
        QVERIFY(fx->companyExists(1) && fx->companyExists(2));
    }

    void deleteUnlinksOperatorsAndRemovesDirectoryAndStructures()
    {
        fx->addCompany(7, QStringLiteral("SETE"));
        fx->addCompany(70, QStringLiteral("SETENTA"));
        // Working on 7 then 70 gives both their TbCli tables and TbVerEstru rows, and leaves 70 as
        // the working company so that 7 can be deleted.
        QVERIFY(fx->work(7));
        QVERIFY(fx->work(70));
        // MASTER last worked on 7, remembered in its record.
        Table &opr = fx->global().TbOpr;
        QVERIFY(opr.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}));
        opr.edit();
        // MASTER's emp_opr points at 7, so the deletion has an operator link to reset to 0.
        opr.setValue(QStringLiteral("emp_opr"), 7);
        opr.post();
        const QString dir = fx->companyDir(7);
        QVERIFY(TableFile::exists(dir, QStringLiteral("TbCli")));
        Table &ver = fx->global().TbVerEstru;
        ver.refresh();
        const QString key7 = DataDictionary::verifiedKey(dir, QStringLiteral("TbCli"));
        const QString key70 = DataDictionary::verifiedKey(fx->companyDir(70), QStringLiteral("TbCli"));
        QVERIFY(ver.locate(QStringLiteral("tab_est"), {key7}));
        QVERIFY(ver.locate(QStringLiteral("tab_est"), {key70}));

        ScriptedMessages messages;
        messages.answer(MsgAnswer::Yes);
        open();
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {7}));
        click("BtEmp3");
        // The only message is the confirmation, answered Yes by the script.
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Deseja realmente excluir a empresa?")});
        QVERIFY(!fx->companyExists(7));
        QVERIFY(!QFileInfo::exists(dir));
        // Its tables go with it on either engine: a company made again under
        // the code starts without the old one's clients.
        QVERIFY(!TableFile::exists(dir, QStringLiteral("TbCli")));
        QVERIFY(TableFile::exists(fx->companyDir(70), QStringLiteral("TbCli")));
        // refresh rereads the rows the deletion changed before they are located again.
        opr.refresh();
        QVERIFY(opr.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}));
        QCOMPARE(opr.asInt(QStringLiteral("emp_opr")), 0);
        ver.refresh();
        // Only company 7's structure row goes; company 70 keeps its row, tables and record.
        QVERIFY(!ver.locate(QStringLiteral("tab_est"), {key7}));
        QVERIFY(ver.locate(QStringLiteral("tab_est"), {key70}));
        QVERIFY(fx->companyExists(70));
        QCOMPARE(window->pages()->currentWidget(), window->tablePage());
    }

    // Nothing of the company goes while part of its data would stay behind.
    void deleteKeepsTheCompanyWhenItsDirectoryCannotBeEmptied()
    {
        fx->addCompany(8, QStringLiteral("OITO"));
        const QString dir = fx->companyDir(8);
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/Anexos")));
        QFile data(dir + QStringLiteral("/Dados.txt"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("x");
        data.close();
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Yes);
        open();
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {8}));
        click("BtEmp3");
        // The message names the subfolder Anexos, and afterwards both the record and Dados.txt are
        // still there.
        QCOMPARE(messages.lastText(), QString::fromUtf8("Não foi possível apagar arquivo Anexos"));
        QVERIFY(fx->companyExists(8));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/Dados.txt")));
    }

    void changeRefusedWhileAnotherOperatorWorksOnTheCompany()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        Table &opr = fx->global().TbOpr;
        // Operator 2 last worked on company 1 through emp_opr.
        opr.append();
        opr.setValue(QStringLiteral("cod_opr"), 2);
        opr.setValue(QStringLiteral("nom_opr"), QStringLiteral("JOANA"));
        opr.setValue(QStringLiteral("emp_opr"), 1);
        opr.post();
        // Her running copy holds its presence record in edit.
        Table presence;
        presence.setDirectory(fx->installation().tabelasDir());
        presence.setTableName(QStringLiteral("TbOprLog"));
        presence.open();
        presence.append();
        presence.setValue(QStringLiteral("cod_opr"), 2);
        presence.setValue(QStringLiteral("sis_opr"), QStringLiteral("RX"));
        presence.post();
        // Leaving presence in edit after the post holds the record until the cancel below; while
        // it is held, the change is refused and the window stays in Browse.
        presence.edit();
        ScriptedMessages messages;
        open();
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {1}));
        click("BtEmp2");
        QCOMPARE(messages.lastText(), QString::fromUtf8("Impossível alterar empresa que está em uso por outro operador!"));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        // Releasing it lets the same button start the change.
        presence.cancel();
        click("BtEmp2");
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
    }

    void menuEntryOpensOneRegisterAndSelectMakesTheWorkingCompany()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"));
        QVERIFY(fx->work(1));
        ScriptedMessages messages;
        QMdiArea area;
        area.show();
        TForEmp *first = openCompanyRegister(&area);
        QVERIFY(first);
        // A second call returns the same window instead of opening another sub-window.
        QCOMPARE(openCompanyRegister(&area), first);
        QCOMPARE(area.subWindowList().size(), 1);
        // The register opens on the working company.
        QCOMPARE(fx->global().TbEmp.asInt(QStringLiteral("cod_emp")), 1);
        // QPointer becomes null once the window is deleted, which the QTRY checks wait for while
        // processing events.
        QPointer<TForEmp> alive(first);
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {2}));
        first->button(QStringLiteral("BtEmp4"))->click();
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // Selecting company 2 makes it the session's company without any message, and then the
        // register closes itself.
        QCOMPARE(Session::values().CompanyCode, 2);
        QTRY_VERIFY(!alive);
        QTRY_COMPARE(area.subWindowList().size(), 0);
    }

    void changingTheWorkingCompanysCentralReopensClientTables()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"));
        QVERIFY(fx->work(2));
        // TbCli of the working company's module starts in company 2's directory, with a trailing
        // '/' that companyDir lacks.
        QCOMPARE(TTabEmpresa::instance()->TbCli.directory(), fx->companyDir(2) + QLatin1Char('/'));
        ScriptedMessages messages;
        open();
        change(2);
        enterIn("Ed_Central", QStringLiteral("1"));
        QCOMPARE(edit("Ed_Central")->text(), QStringLiteral("UM"));
        click("BtEmp6");
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(fx->stored(2, QStringLiteral("cen_emp")).toInt(), 1);
        // Saving company 2 with central 1 moves the session's central directory to company 1 and
        // points the module's TbCli there.
        QCOMPARE(Session::values().CentralDir, fx->companyDir(1));
        QVERIFY(TTabEmpresa::instance());
        QCOMPARE(TTabEmpresa::instance()->TbCli.directory(), fx->companyDir(1) + QLatin1Char('/'));
        // The table is either open or, if not, its file already exists in company 1's directory.
        QVERIFY(TTabEmpresa::instance()->TbCli.isOpen() || TableFile::exists(fx->companyDir(1), QStringLiteral("TbCli")));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        // Afterwards the window is back in Browse and enabled.
        QVERIFY(window->isEnabled());
    }
};

REMETIX_TEST(CompanyRegisterTest)
#include "CompanyRegisterTest.moc"
