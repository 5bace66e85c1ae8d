/*
 * Tests the appearance window that the main window's PerArq action opens. The tests check which
 * MASTER columns in TbOpr it writes and how it reads them back, and how themes found under
 * ExeDir/bitmaps dress the main window. They also check that Enter in a colour dialog stays in
 * that dialog, and when the company logo in TbEmp is overwritten. Each test builds an AppFixture,
 * sets frs_opr to "N", logs in, opens the window, acts on its controls, and then reads the stored
 * values straight from the tables with the local helpers.
 */
#include "AppFixture.h"
#include "app/UniPri.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"
#include "ui/Colours.h"
#include "utilities_ui/UniPerso.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QColorDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A new Table is opened on every call; when the key is not found the result is an invalid
// QVariant, which opr turns into an empty string.
QVariant field(AppFixture &f, const QString &table, const QString &key, const QVariant &keyValue, const QString &name)
{
    Table t;
    t.setDirectory(f.inst.tabelasDir());
    t.setTableName(table);
    t.open();
    return t.locate(key, {keyValue}) ? t.value(name) : QVariant();
}

QString opr(AppFixture &f, const char *name)
{
    // Reads one column of MASTER's TbOpr row as text, so tests can compare stored values as
    // strings.
    return field(f, QStringLiteral("TbOpr"), QStringLiteral("nom_opr"), QStringLiteral("MASTER"), QString::fromLatin1(name)).toString();
}

void setCompanyLogo(AppFixture &f, const QByteArray &bytes)
{
    Table t;
    t.setDirectory(f.inst.tabelasDir());
    t.setTableName(QStringLiteral("TbEmp"));
    t.open();
    // QVERIFY inside a void helper only returns from the helper on failure; the calling test still
    // records the failure.
    QVERIFY(t.locate(QStringLiteral("cod_emp"), {1}));
    t.edit();
    t.setValue(QStringLiteral("imag_emp"), bytes);
    t.post();
}

QByteArray picture(const QColor &colour)
{
    // The 8 by 8 single-colour image is encoded as BMP in memory; the logo test compares stored
    // bytes with a freshly encoded picture of the same colour.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

TForPerso *openAppearance(TForPri *main)
{
    // After the action is triggered, the first MDI subwindow whose widget is a TForPerso is
    // returned, or null when none opened.
    main->action(QStringLiteral("PerArq"))->trigger();
    for (QMdiSubWindow *w : main->area()->subWindowList())
        if (auto *window = qobject_cast<TForPerso *>(w->widget()))
            return window;
    return nullptr;
}

// A theme in ExeDir/bitmaps: a green wallpaper, a red icon for the clients button.
void writeTheme(AppFixture &f)
{
    // Concatenating bitmaps/ directly means exeDir must already end with a separator.
    const QString dir = f.inst.exeDir() + QStringLiteral("bitmaps/");
    QDir().mkpath(dir);
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(dir + QStringLiteral("clientes.png")));
    QImage green(16, 16, QImage::Format_RGB32);
    green.fill(Qt::green);
    QVERIFY(green.save(dir + QStringLiteral("verde-papel.bmp")));
    QFile theme(dir + QStringLiteral("verde.tat"));
    QVERIFY(theme.open(QIODevice::WriteOnly));
    // The theme text uses CRLF lines: [Geral] names the wallpaper and [Icones] maps ForCli to an
    // icon, both as file names relative to the bitmaps folder.
    theme.write("[Geral]\r\npapel=verde-papel.bmp\r\n[Icones]\r\nForCli=clientes.png\r\n");
}

} // namespace

class AppearanceTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyFieldsOpenWithDefaultsAndStayEmpty()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        TForPerso *w = openAppearance(entry->mainWindow());
        QVERIFY(w);
        // With no preferences stored, the window opens at kind 0 with default styles, a pure blue
        // solid colour and a black gradient end.
        QCOMPARE(w->kind(), 0);
        QCOMPARE(w->Estilo_Solido->currentText(), QStringLiteral("Sólido"));
        QCOMPARE(w->Estilo_Degrade->currentText(), QStringLiteral("Vertical"));
        QCOMPARE(w->Estilo_Imagem->currentText(), QStringLiteral("Lado a Lado"));
        QCOMPARE(w->fromControls().solidColour, Kernix::ColorToStr(QColor(0, 0, 255)));
        QCOMPARE(w->fromControls().gradientEnd, Kernix::ColorToStr(Qt::black));
        QVERIFY(w->save());
        // Nothing the operator did not touch is written.
        QCOMPARE(opr(f, "tpf_opr"), QString());
        QCOMPARE(opr(f, "csl_opr"), QString());
    }

    void eachKindIsWrittenAndReadBack_data()
    {
        // Each row gives the kind passed to setKind and the TbOpr columns expected after saving;
        // rows 1, 2 and 3 cover solid colour, gradient and image, and 0 covers none.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("stored");
        QTest::newRow("solid") << 1 << QVariantMap{{"tpf_opr", "Cor sólida"}, {"esl_opr", "Cruz"}, {"csl_opr", Kernix::ColorToStr(Qt::green)}};
        QTest::newRow("gradient") << 2 << QVariantMap{{"tpf_opr", "Degradê"}, {"esd_opr", "Elipse"}, {"cid_opr", Kernix::ColorToStr(Qt::red)},
                                                      {"cfd_opr", Kernix::ColorToStr(Qt::yellow)}};
        QTest::newRow("image") << 3 << QVariantMap{{"tpf_opr", "Imagem"}, {"eim_opr", "Centralizado"}, {"ima_opr", "/imagens/fundo.bmp"}};
        QTest::newRow("none") << 0 << QVariantMap{{"tpf_opr", "Nenhum"}};
    }
    void eachKindIsWrittenAndReadBack()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, stored);
        AppFixture f;
        // tpf_opr starts as "Imagem" so that every row, including "none", must overwrite a stored
        // value, for example with "Nenhum".
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}, {QStringLiteral("tpf_opr"), QStringLiteral("Imagem")}});
        auto entry = f.loggedIn();
        TForPerso *w = openAppearance(entry->mainWindow());
        w->setKind(kind);
        if (kind == 1) {
            w->Estilo_Solido->setCurrentText(QStringLiteral("Cruz"));
            w->Cor_Solida->setColour(Qt::green);
        }
        if (kind == 2) {
            w->Estilo_Degrade->setCurrentText(QStringLiteral("Elipse"));
            w->Cor_Inicio_Degrade->setColour(Qt::red);
            w->Cor_Fim_Degrade->setColour(Qt::yellow);
        }
        if (kind == 3) {
            w->Estilo_Imagem->setCurrentText(QStringLiteral("Centralizado"));
            w->Arquivo_Imagem->setText(QStringLiteral("/imagens/fundo.bmp"));
        }
        w->Button4->click();
        // After Button4, each expected column is read straight from TbOpr and compared as text.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(opr(f, it.key().toLatin1().constData()), it.value().toString());

        w->Button3->click();
        // A second window, built outside the main window and activated, loads the stored
        // preferences into its controls, so the kind and every column must survive the round trip.
        TForPerso again;
        again.FormActivate();
        const OperatorService::Preferences read = again.fromControls();
        QCOMPARE(again.kind(), kind);
        // Each Preferences member is keyed by its column name, so the same stored map checks both
        // the write and the read.
        const QVariantMap back{{"tpf_opr", read.wallpaper}, {"esl_opr", read.solidStyle}, {"csl_opr", read.solidColour},
                               {"esd_opr", read.gradientStyle}, {"cid_opr", read.gradientStart}, {"cfd_opr", read.gradientEnd},
                               {"eim_opr", read.imageStyle}, {"ima_opr", read.image}};
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(back.value(it.key()).toString(), it.value().toString());
    }

    void chosenThemeDressesTheMainWindow()
    {
        AppFixture f;
        writeTheme(f);
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        TForPerso *w = openAppearance(main);
        // writeTheme leaves exactly one .tat file, so the theme list holds one entry.
        QCOMPARE(w->Fl_Temas->count(), 1);
        // Checking the theme box switches the window to kind 3, the image kind.
        w->Cb_Tema->click();
        QCOMPARE(w->kind(), 3);
        w->Fl_Temas->setCurrentRow(0);
        // setCurrentRow does not emit itemClicked, so it is emitted by hand to run the handler
        // that loads the wallpaper, the "Ampliado" style and the red sample icon.
        emit w->Fl_Temas->itemClicked(w->Fl_Temas->item(0));
        QCOMPARE(w->Arquivo_Imagem->text(), f.inst.exeDir() + QStringLiteral("bitmaps/verde-papel.bmp"));
        QCOMPARE(w->Estilo_Imagem->currentText(), QStringLiteral("Ampliado"));
        QCOMPARE(w->sampleButtons.first()->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));
        // After Button2 the choice is both stored and applied: the main window's clients button
        // takes the red icon, and the MDI area takes the green wallpaper as a texture.
        w->Button2->click();
        // Kept by its name under bitmaps, so every computer finds its own copy.
        QCOMPARE(opr(f, "tem_opr"), QStringLiteral("verde.tat"));
        // The three flag columns are joined so that a single comparison requires each one to be
        // "S".
        QCOMPARE(opr(f, "cpt_opr") + opr(f, "cit_opr") + opr(f, "cst_opr"), QStringLiteral("SSS"));
        QCOMPARE(main->button(QStringLiteral("bForCli"))->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));
        const QBrush background = main->area()->background();
        QCOMPARE(background.style(), Qt::TexturePattern);
        QCOMPARE(background.textureImage().pixelColor(5, 5), QColor(Qt::green));
    }

    void themeValuesTheOperatorDidNotTouchAreKept()
    {
        AppFixture f;
        writeTheme(f);
        // A theme this computer lacks, as another computer stored it.
        const QString elsewhere = QStringLiteral("C:\\Remetix\\bitmaps\\Ausente.tat");
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}, {QStringLiteral("tem_opr"), elsewhere},
                                                       {QStringLiteral("cpt_opr"), QStringLiteral("S")}, {QStringLiteral("cit_opr"), QStringLiteral("S")}});
        auto entry = f.loggedIn();
        TForPerso *w = openAppearance(entry->mainWindow());
        // A stored theme that this computer does not have leaves the theme box clear, and saving
        // must keep the foreign path unchanged.
        QVERIFY(!w->Cb_Tema->isChecked());
        QTest::keyClick(w->Arquivo_Imagem, Qt::Key_Return); // Enter saves and closes
        // The subwindow leaves the list only after the close has been processed, so the check is
        // polled.
        QTRY_VERIFY(entry->mainWindow()->area()->subWindowList().isEmpty());
        QCOMPARE(opr(f, "tem_opr"), elsewhere);

        // A theme found here and cleared by the operator: the name goes, the flags stay.
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("tem_opr"), QStringLiteral("verde.tat")}});
        w = openAppearance(entry->mainWindow());
        // Now that tem_opr holds a bare name found under bitmaps, the box opens checked and
        // chosenTheme expands it to the full path.
        QVERIFY(w->Cb_Tema->isChecked());
        QCOMPARE(w->chosenTheme(), f.inst.exeDir() + QStringLiteral("bitmaps/verde.tat"));
        w->Cb_Tema->click();
        QVERIFY(w->save());
        // Clearing the theme and saving empties tem_opr but keeps the cpt_opr and cit_opr flags
        // already stored.
        QCOMPARE(opr(f, "tem_opr"), QString());
        QCOMPARE(opr(f, "cpt_opr") + opr(f, "cit_opr"), QStringLiteral("SS"));
    }

    // Enter in a dialog the window opened (the colour picker) belongs to the
    // dialog: it neither saves nor closes the window beneath it.
    void enterInAColourDialogChoosesTheColour()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        QPointer<TForPerso> w = openAppearance(entry->mainWindow());
        QVERIFY(w);
        bool dialogClosedByEnter = false;
        // Clicking Cor_Solida blocks in the colour dialog's own event loop, so this zero timer
        // runs inside that loop with the dialog active. If Enter does not close it, it is rejected
        // so the test fails on the check below instead of hanging.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(qobject_cast<QColorDialog *>(dialog));
            static_cast<QColorDialog *>(dialog)->setCurrentColor(Qt::green);
            QTest::keyClick(dialog, Qt::Key_Return);
            dialogClosedByEnter = !dialog->isVisible();
            if (!dialogClosedByEnter)
                static_cast<QColorDialog *>(dialog)->reject();
        });
        w->Cor_Solida->click();
        QVERIFY(dialogClosedByEnter);
        // The QPointer becomes null if the appearance window was deleted, so this proves Enter did
        // not close it.
        QVERIFY(w);
        QCOMPARE(w->Cor_Solida->colour(), QColor(Qt::green));
        // The colour chosen in the dialog reaches the button without anything being written to
        // TbOpr.
        QCOMPARE(opr(f, "csl_opr"), QString());
    }

    // A theme chosen with the arrow keys brings its wallpaper as a click does.
    void themeChosenWithTheKeyboard()
    {
        AppFixture f;
        writeTheme(f);
        // An empty second theme file gives the arrow keys more than one entry; after two Down
        // presses the test expects verde.tat to be current and its wallpaper loaded with Cb_Papel
        // checked.
        QFile other(f.inst.exeDir() + QStringLiteral("bitmaps/azul.tat"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        TForPerso *w = openAppearance(entry->mainWindow());
        w->Cb_Tema->click();
        w->Fl_Temas->setFocus();
        QTest::keyClick(w->Fl_Temas, Qt::Key_Down);
        QTest::keyClick(w->Fl_Temas, Qt::Key_Down);
        QCOMPARE(w->chosenTheme(), f.inst.exeDir() + QStringLiteral("bitmaps/verde.tat"));
        QCOMPARE(w->Arquivo_Imagem->text(), f.inst.exeDir() + QStringLiteral("bitmaps/verde-papel.bmp"));
        QVERIFY(w->Cb_Papel->isChecked());
    }

    void logoIsWrittenOnlyWhenChosen()
    {
        AppFixture f;
        f.addCompany(1, QStringLiteral("Empresa Um"));
        // emp_opr 1 ties MASTER to company 1, so the login sets a company directory in the
        // session.
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}, {QStringLiteral("emp_opr"), 1}});
        setCompanyLogo(f, picture(Qt::blue));
        auto entry = f.loggedIn();
        QVERIFY(!Session::values().CompanyDir.isEmpty());
        TForPerso *w = openAppearance(entry->mainWindow());
        QVERIFY(!w->Logo->pixmap().isNull());
        // Another computer sets a new logo meanwhile; saving colours here keeps it.
        setCompanyLogo(f, picture(Qt::yellow));
        w->Cor_Solida->setColour(Qt::green);
        // Only a colour changed, so saving must leave the yellow logo written meanwhile in place
        // rather than the blue one the window loaded.
        QVERIFY(w->save());
        QCOMPARE(field(f, QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("imag_emp")).toByteArray(), picture(Qt::yellow));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("logo.bmp"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(picture(Qt::red));
        out.close();
        // Choosing a logo file makes the next save write exactly that file's red BMP bytes into
        // imag_emp.
        w->setLogoFile(file);
        QVERIFY(w->save());
        QCOMPARE(field(f, QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("imag_emp")).toByteArray(), picture(Qt::red));
    }
};

REMETIX_TEST(AppearanceTest)
#include "AppearanceTest.moc"
