/*
 * Tests the client import window TForImpCli. The first test runs a whole session on a CSV written
 * into the installation root. ScriptedOpen answers the file dialog and ScriptedMessages the
 * message boxes. It matches columns to fields, saves the mapping and reuses it in a second window,
 * then checks, cancels and imports. Finally the command-line importer, run on the same file with
 * the same mapping, must store identical rows. The data-driven test checks that openClientImport
 * returns a window only for the given access rights and while no backup marker is held.
 */
#include "ClientWindowFixture.h"

#include "clients_ui/UniCli.h"
#include "clients_ui/UniImpCli.h"
#include "core/BackupMarker.h"
#include "core/FileDialogs.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"
#include "ui/RegisterGrid.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Answers only the open-file dialog, with answer; save and folder dialogs return empty. The seam
// installs it for as long as it lives.
class ScriptedOpen : public FileDialogService
{
public:
    ScriptedOpen() : seam_(*this) {}
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return answer; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QString answer;

private:
    ScopedSeam<FileDialogService> seam_;
};

// setCurrentIndex does not emit activated, which Qt sends only on a user's pick. Emitting it by
// hand makes the window react as to a user's choice. A field the box lacks gives index -1, which
// clears the box.
void choose(TForImpCli &window, int column, const QString &field)
{
    QComboBox *box = window.fieldBox(column);
    box->setCurrentIndex(box->findData(field));
    emit box->activated(box->currentIndex());
}

// For each code from..to inclusive, joins these fields and TbCli2's C01_cli and C02_cli with '|'.
// For example, "ANA|RUA A 10|01001-000|PR|MEDICA|30": the address and number together, the CEP
// formatted, and uf_cli equal to the fixture company's uf_emp.
const QStringList kCompared = {QStringLiteral("nom_cli"), QStringLiteral("edr_cli"), QStringLiteral("cep_cli"), QStringLiteral("uf_cli")};

// The stored fields of the clients from..to, TbCli2's user fields included.
QStringList rows(ClientWindowFixture &f, int from, int to)
{
    QStringList out;
    for (int code = from; code <= to; ++code) {
        QStringList row;
        for (const QString &field : kCompared)
            row << f.client(code, field).toString();
        for (const char *field : {"C01_cli", "C02_cli"})
            row << f.stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), code, QString::fromLatin1(field)).toString();
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class ImportWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // The office's file from the window: its columns matched by title, one
    // changed by hand, the mapping saved and chosen again in a new window;
    // "Verificar" and a cancelled "Importar" write nothing; the import and
    // the command line with the same mapping store the same rows.
    void mappingCheckCancelAndImport()
    {
        ClientWindowFixture f;
        QVERIFY(f.start());
        f.setTitle(1, QStringLiteral("Profissão"));
        TempInstallation &inst = f.installation();
        QByteArray bytes("NOME;Endereco;Número;cep;PROFISSAO;Idade\n"
                         "ANA;RUA A;10;01001000;MEDICA;30\n"
                         "BIA;RUA B;;1234;;40\n");
        for (int i = 1; i <= 300; ++i)
            bytes += "CLIENTE " + QByteArray::number(i) + ";RUA C;" + QByteArray::number(i) + ";;;" + QByteArray::number(i % 90) + "\n";
        const QString file = inst.root() + QStringLiteral("escritorio.csv");
        {
            QFile out(file);
            // Scoped so the file is closed and fully written before the window reads it.
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        ScriptedMessages boxes;
        ScriptedOpen dialog;
        dialog.answer = file;

        QMdiArea area;
        auto *window = new TForImpCli;
        area.addSubWindow(window)->show();
        area.show();
        window->BtArquivo->click();
        QCOMPARE(window->Lb_Formato->text(), QString::fromUtf8("Separador: ;    Codificação: UTF-8"));
        // The preview shows 10 rows out of 302.
        QCOMPARE(window->Grade_Arquivo->rowCount(), 10);
        QCOMPARE(window->Grade_Arquivo->item(1, 3)->text(), QStringLiteral("1234"));
        // Matched by title, ignoring case and accents. PROFISSAO reaches C01_cli through the title
        // set for user field 1, and Idade matches nothing.
        const QStringList matched = {QStringLiteral("nom_cli"), QStringLiteral("end_cli"), QStringLiteral("num_cli"),
                                     QStringLiteral("cep_cli"), QStringLiteral("C01_cli"), QString()};
        QCOMPARE(window->columnFields(), matched);
        QVERIFY(window->fieldBox(4)->currentText().startsWith(QString::fromUtf8("Profissão")));

        // A field chosen for a second column leaves the first one.
        choose(*window, 5, QStringLiteral("nom_cli"));
        // Choosing nom_cli for column 5 takes it away from column 0.
        QCOMPARE(window->columnFields().first(), QString());
        choose(*window, 5, QStringLiteral("C02_cli"));
        choose(*window, 0, QStringLiteral("nom_cli"));
        QStringList mapped = matched;
        mapped[5] = QStringLiteral("C02_cli");
        QCOMPARE(window->columnFields(), mapped);
        window->Cb_Mapa->setCurrentText(QString::fromUtf8("Escritório"));
        window->BtSalvarMapa->click();
        QCOMPARE(boxes.lastText(), QString::fromUtf8("Mapeamento \"Escritório\" salvo."));

        TForImpCli again;
        // Loaded without the dialog. The new window matches by title again and ignores the saved
        // mapping until it is chosen.
        QVERIFY(again.loadFile(file));
        QCOMPARE(again.columnFields(), matched);
        QCOMPARE(again.Cb_Mapa->findText(QString::fromUtf8("Escritório")), 0);
        again.Cb_Mapa->setCurrentIndex(0);
        again.BtUsarMapa->click();
        QCOMPARE(again.columnFields(), mapped);

        // Runs on the first window, with the hand-made mapping, and writes nothing.
        window->BtVerificar->click();
        QCOMPARE(boxes.lastText(), QString::fromUtf8("301 clientes seriam importados, 1 recusados. Nada foi gravado."));
        QCOMPARE(window->Lista_Recusadas->count(), 1);
        QCOMPARE(window->Lista_Recusadas->item(0)->text(), QString::fromUtf8("linha 3: CEP inválido!"));
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);

        // Cancelled while it writes.
        bool pressed = false;
        // Clicks BtSair once, at the first progress step whose format starts with "gravando", that
        // is, during writing. pressed stops repeats, and the connection is removed afterwards so
        // the real import is not cancelled.
        const auto cancel = connect(window->Barra, &QProgressBar::valueChanged, window, [&] {
            if (window->Barra->format().startsWith(QStringLiteral("gravando")) && !pressed) {
                pressed = true;
                window->BtSair->click();
            }
        });
        window->BtImportar->click();
        disconnect(cancel);
        QVERIFY(pressed);
        QCOMPARE(boxes.lastText(), QString::fromUtf8("Importação cancelada, nada foi importado."));
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
        // Neither table keeps any row from the cancelled run.
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 0);

        // Imported, and the register opened on the first client.
        boxes.answer(MsgAnswer::Yes);
        window->BtImportar->click();
        QCOMPARE(boxes.lastText(),
                 QString::fromUtf8("301 clientes importados, 1 recusados\r\nAbrir o cadastro de clientes nos clientes importados?"));
        QCOMPARE(f.count(QStringLiteral("TbCli")), 301);
        TForCli *clients = nullptr;
        // The register opens as another subwindow of the same MDI area.
        for (QMdiSubWindow *frame : area.subWindowList())
            if (auto *c = qobject_cast<TForCli *>(frame->widget()))
                clients = c;
        QVERIFY(clients);
        QCOMPARE(clients->grid()->table()->asInt(QStringLiteral("cod_cli")), 1);

        QProcess cli;
        // Same installation, company 1 and saved mapping. With automatic codes, the new clients
        // get codes 302 to 602.
        cli.start(binaryPath(QStringLiteral("remetix-cli")),
                  {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--data-root"),
                   inst.dataRoot(), QStringLiteral("--company"),
                   QStringLiteral("1"), QStringLiteral("--map"), QString::fromUtf8("Escritório"), file});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), QString::fromUtf8("linha 3: CEP inválido!\n301 clientes importados, 1 recusados\n"));
        // 301 from the window plus 301 from the command line.
        QCOMPARE(f.count(QStringLiteral("TbCli")), 602);
        const QStringList fromWindow = rows(f, 1, 301);
        QCOMPARE(fromWindow.first(), QStringLiteral("ANA|RUA A 10|01001-000|PR|MEDICA|30"));
        // The second batch matches the first field for field.
        QCOMPARE(rows(f, 302, 602), fromWindow);

        // The file saved again with its columns in another order is not
        // imported on the old matching.
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Same headers in a different order, so the saved matching no longer fits and the
            // import is refused, leaving 602 rows.
            out.write("Endereco;NOME;Número;cep;PROFISSAO;Idade\nRUA Z;ZECA;1;;;\n");
        }
        window->BtImportar->click();
        QVERIFY(boxes.lastText().startsWith(QStringLiteral("As colunas de")));
        QCOMPARE(f.count(QStringLiteral("TbCli")), 602);
    }

    // The window opens for an operator who may insert clients (searching
    // is not needed), and not while a backup runs.
    void openedWithTheInsertRightAndNoBackup_data()
    {
        QTest::addColumn<QString>("rights"); // ace_niv of CAD_CLI: insert, change, delete, search
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("opens");
        // The cases differ in the first letter, the insert right, and in the backup.
        QTest::newRow("insert only") << "SNNN" << false << true;
        QTest::newRow("everything but insert") << "NSSS" << false << false;
        QTest::newRow("backup running") << "SSSS" << true << false;
    }
    void openedWithTheInsertRightAndNoBackup()
    {
        QFETCH(QString, rights);
        QFETCH(bool, backup);
        QFETCH(bool, opens);
        ClientWindowFixture f;
        QVERIFY(f.start());
        ScriptedMessages boxes;
        // Gives level 2 these rights for CAD_CLI, and makes the operator level 2 so the window
        // checks them.
        Table &levels = f.global().TbNiv;
        levels.append();
        levels.setValue(QStringLiteral("num_niv"), 1);
        levels.setValue(QStringLiteral("cod_niv"), 2);
        levels.setValue(QStringLiteral("mod_niv"), QStringLiteral("CAD_CLI"));
        levels.setValue(QStringLiteral("ace_niv"), rights);
        levels.post();
        Session::values().OperatorLevel = 2;
        BackupMarker::Hold marker;
        // Claims Trava.bkp in the company folder, which the window must see as a running backup.
        if (backup)
            QCOMPARE(marker.claim(Session::values().CompanyDir + QStringLiteral("/Trava.bkp")), BackupMarker::Hold::Result::Created);
        // Returns null when the window is refused; otherwise the unique_ptr owns and deletes it.
        const std::unique_ptr<TForImpCli> window(openClientImport());
        QCOMPARE(bool(window), opens);
    }
};

REMETIX_TEST(ImportWindowTest)
#include "ImportWindowTest.moc"
